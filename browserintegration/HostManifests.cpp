/*
 * Builds the JSON manifests through which Chromium and Firefox find the native messaging host, and
 * writes or removes them. Both share the fields from common and differ only in how they name the
 * permitted extension. Writing goes through writeIfChanged, which compares whole file contents
 * first, and removal rebuilds the same paths from the home folder.
 */
#include "browserintegration/HostManifests.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace pandrel {
namespace {

QString fileName()
{
    // The browsers look a host up by file name, so this must stay the host name plus ".json".
    return QString::fromLatin1(HostManifests::kHostName) + QStringLiteral(".json");
}

QJsonObject common(const QString& appDir)
{
    return {{QStringLiteral("name"), QString::fromLatin1(HostManifests::kHostName)},
            {QStringLiteral("description"), QStringLiteral("Pandrel form filler")},
            {QStringLiteral("path"),
             QDir(appDir).absoluteFilePath(QString::fromLatin1(HostManifests::kProgram))},
            {QStringLiteral("type"), QStringLiteral("stdio")}};
}

bool writeIfChanged(const QString& dir, const QByteArray& content)
{
    if (!QDir().mkpath(dir)) return false;
    const QString path = dir + QLatin1Char('/') + fileName();
    QFile current(path);
    // An identical file counts as success. The comparison works byte for byte because QJsonObject
    // keeps its keys sorted, so equal fields give equal text.
    if (current.open(QIODevice::ReadOnly) && current.readAll() == content) return true;
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves the old manifest whole. The result of write needs no check, as commit fails
    // after a write error.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return false;
    f.write(content);
    return f.commit();
}

} // namespace

QByteArray HostManifests::chromium(const QString& appDir)
{
    QJsonObject o = common(appDir);
    o.insert(QStringLiteral("allowed_origins"),
             QJsonArray{QStringLiteral("chrome-extension://%1/")
                            .arg(QString::fromLatin1(kChromiumExtensionId))});
    return QJsonDocument(o).toJson();
}

QByteArray HostManifests::firefox(const QString& appDir)
{
    QJsonObject o = common(appDir);
    o.insert(QStringLiteral("allowed_extensions"),
             QJsonArray{QString::fromLatin1(kFirefoxExtensionId)});
    return QJsonDocument(o).toJson();
}

QString HostManifests::chromiumUserDir(const QString& home)
{
    return home + QStringLiteral("/.config/chromium/NativeMessagingHosts");
}

QString HostManifests::firefoxUserDir(const QString& home)
{
    return home + QStringLiteral("/.mozilla/native-messaging-hosts");
}

bool HostManifests::write(const QString& appDir, const QString& chromiumDir,
                          const QString& firefoxDir)
{
    // Both calls finish before the results are combined, so a failure for Chromium does not keep
    // Firefox from getting its manifest.
    const bool a = writeIfChanged(chromiumDir, chromium(appDir));
    const bool b = writeIfChanged(firefoxDir, firefox(appDir));
    return a && b;
}

bool HostManifests::installForUser(const QString& appDir, const QString& home)
{
    // An empty home would turn the per-user folders into paths at the file system root.
    if (home.isEmpty()) return false;
    return write(appDir, chromiumUserDir(home), firefoxUserDir(home));
}

void HostManifests::removeForUser(const QString& home)
{
    if (home.isEmpty()) return;
    QFile::remove(chromiumUserDir(home) + QLatin1Char('/') + fileName());
    QFile::remove(firefoxUserDir(home) + QLatin1Char('/') + fileName());
}

} // namespace pandrel
