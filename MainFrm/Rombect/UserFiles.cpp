#include "MainFrm/Rombect/UserFiles.h"

#include "MainFrm/Rombect/ResidentEnd.h"
#include "platform/Paths.h"
#include "platform/sodium/SodiumDataProtection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace pandrel {

namespace {

bool removeFile(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink()) return true;
    if (QFile::remove(path)) return true;
    qCWarning(lcUninstall, "cannot remove %s", qPrintable(path));
    return false;
}

// The store's own name with the suffix the store gives a damaged file (and
// its journal files) when it moves it aside.
bool removeMovedAsideCopies(const QString& storeFile)
{
    const QFileInfo store(storeFile);
    bool ok = true;
    const QStringList copies =
        store.dir().entryList({store.fileName() + QStringLiteral(".damaged-*")},
                              QDir::Files | QDir::System | QDir::Hidden);
    for (const QString& name : copies)
        ok = removeFile(store.dir().filePath(name)) && ok;
    return ok;
}

bool removeBrowserDir(const QString& dir)
{
    const QFileInfo info(dir);
    // Only a folder of the browser's own name, never a parent it might have
    // been computed from.
    if (info.fileName() != QLatin1String(Paths::kBrowserApp)) return false;
    if (info.isSymLink() || !info.isDir()) return removeFile(dir);
    if (QDir(dir).removeRecursively()) return true;
    qCWarning(lcUninstall, "cannot remove all of %s", qPrintable(dir));
    return false;
}

} // namespace

UserFiles::Places UserFiles::ofThisUser()
{
    return Places{Paths::settingsStoreFile(), Paths::protectionKeyFile(), Paths::userSiteListFile(),
                  Paths::browserUserDirs()};
}

bool UserFiles::remove(const Places& places)
{
    bool ok = true;
    if (!places.keyFile.isEmpty() && !SodiumDataProtection::removeKeyFile(places.keyFile)) {
        qCWarning(lcUninstall, "cannot remove the protection key %s", qPrintable(places.keyFile));
        ok = false;
    }
    if (!places.siteList.isEmpty()) ok = removeFile(places.siteList) && ok;
    if (!places.storeFile.isEmpty()) ok = removeMovedAsideCopies(places.storeFile) && ok;
    for (const QString& dir : places.browserDirs)
        ok = removeBrowserDir(dir) && ok;
    return ok;
}

} // namespace pandrel
