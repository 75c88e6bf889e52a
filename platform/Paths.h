#pragma once

#include <QString>

namespace pandrel {

// Where things live. PANDREL_USER_DIR relocates every per-user file and
// PANDREL_MACHINE_DIR the machine hive.
struct Paths {
    // The folder holding the programs, libraries and shipped files: the folder
    // of the running program (or of the library holding this code).
    static QString installDir();
    // Per-user data (settings store, user hive, protection key); created owner-only.
    static QString userDir();
    // The machine hive's folder.
    static QString machineDir();
    static QString settingsStoreFile(); // userDir()/settings.db
    static QString userHiveFile();      // userDir()/user-hive.db
    static QString protectionKeyFile(); // userDir()/protection.key
    static QString machineHiveFile();   // machineDir()/machine-hive.db
};

} // namespace pandrel
