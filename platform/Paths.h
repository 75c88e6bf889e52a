#pragma once

#include <QString>
#include <QStringList>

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
    // The resident program's one-instance lock, Kestrup.lock in the user's
    // folder (by default userDir()).
    static QString residentLockFile();
    static QString residentLockFile(const QString& userDir);
    // The user's own copy of the site list, made when they first edit it.
    static QString userSiteListFile(); // userDir()/page.txt

    // The resident program's executable, as the process table names it.
    static constexpr const char* kResidentProgram = "Kestrup";
    // The bundled browser's application name, under which its page engine
    // keeps history, cookies and cache.
    static constexpr const char* kBrowserApp = "pandrel-browser";
    // The bundled browser's own per-user folders (data, cache, configuration),
    // where Qt puts them for that application name.
    static QStringList browserUserDirs();
};

} // namespace pandrel
