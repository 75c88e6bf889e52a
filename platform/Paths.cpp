/*
 * Works out where the program's files live. Two base folders, one per user and one for the
 * machine, come from environment variables or from defaults, and the file names are appended to
 * them. The machine folder can fall back on the install folder, which is found from the location
 * of this library. Nothing is cached, so each call reads the environment again.
 */
#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <dlfcn.h>
#include <sys/stat.h>

namespace pandrel {

namespace {

QString fromEnv(const char* name)
{
    const QByteArray value = qgetenv(name);
    return value.isEmpty() ? QString() : QFile::decodeName(value);
}

// Exists only for its address, which lies inside this library and so lets dladdr name the file
// that holds it.
void anchor() {}

} // namespace

QString Paths::installDir()
{
    // This library sits in the app folder beside the programs and components,
    // so its own location answers for every program and library that links it.
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&anchor), &info) && info.dli_fname) {
        const QFileInfo self(QFile::decodeName(info.dli_fname));
        // The canonical path resolves symbolic links but is empty when the file cannot be found,
        // hence the plain absolute path as second choice.
        return self.canonicalPath().isEmpty() ? self.absolutePath() : self.canonicalPath();
    }
    return QDir::currentPath();
}

QString Paths::userDir()
{
    QString dir = fromEnv("PANDREL_USER_DIR");
    if (dir.isEmpty()) {
        QString dataHome = fromEnv("XDG_DATA_HOME");
        // An unset variable gives an empty string, which is not absolute either, so unset and
        // relative values both end at the folder under the home directory.
        if (!QDir::isAbsolutePath(dataHome))
            dataHome = QDir::homePath() + QStringLiteral("/.local/share");
        dir = dataHome + QStringLiteral("/pandrel");
    }
    // Only a folder made here gets mode 0700; one that already exists keeps the permissions it
    // has.
    if (!QFileInfo::exists(dir) && QDir().mkpath(dir))
        ::chmod(QFile::encodeName(dir).constData(), 0700);
    return dir;
}

QString Paths::machineDir()
{
    const QString dir = fromEnv("PANDREL_MACHINE_DIR");
    if (!dir.isEmpty()) return dir;
    const QString install = installDir();
    // For example, an install in /usr/lib/pandrel uses /var/lib/pandrel, while one in /opt/pandrel
    // uses /opt/pandrel/machine.
    if (install.startsWith(QStringLiteral("/usr/"))) return QStringLiteral("/var/lib/pandrel");
    return install + QStringLiteral("/machine");
}

QString Paths::settingsStoreFile()
{
    return userDir() + QStringLiteral("/settings.db");
}

QString Paths::userHiveFile()
{
    return userDir() + QStringLiteral("/user-hive.db");
}

QString Paths::protectionKeyFile()
{
    return userDir() + QStringLiteral("/protection.key");
}

QString Paths::residentLockFile()
{
    return residentLockFile(userDir());
}

QString Paths::residentLockFile(const QString& userDir)
{
    return userDir + QLatin1Char('/') + QLatin1String(kResidentProgram) + QStringLiteral(".lock");
}

QString Paths::userSiteListFile()
{
    return userDir() + QStringLiteral("/page.txt");
}

QStringList Paths::browserUserDirs()
{
    // The browser sets no organisation name, so Qt's folder for it is the
    // generic one followed by the application name.
    QStringList dirs;
    for (const auto location :
         {QStandardPaths::GenericDataLocation, QStandardPaths::GenericCacheLocation,
          QStandardPaths::GenericConfigLocation}) {
        const QString base = QStandardPaths::writableLocation(location);
        if (!base.isEmpty()) dirs << base + QLatin1Char('/') + QLatin1String(kBrowserApp);
    }
    return dirs;
}

QString Paths::machineHiveFile()
{
    return machineDir() + QStringLiteral("/machine-hive.db");
}

} // namespace pandrel
