#pragma once

#include <QString>
#include <QStringList>

namespace pandrel {

// The user's own files that hold their data beside the settings store's
// contents: the protection key, their copy of the site list, copies of a
// damaged store that were moved aside, and the bundled browser's own folders
// (history, cookies, cache). The uninstaller removes them with the store.
class UserFiles final {
public:
    struct Places {
        QString storeFile; // its moved-aside copies go, the file itself stays
        QString keyFile;
        QString siteList;
        QStringList browserDirs;
    };

    static Places ofThisUser();
    // Removes what exists; anything already gone is passed over. True when
    // nothing of it is left.
    static bool remove(const Places& places);
};

} // namespace pandrel
