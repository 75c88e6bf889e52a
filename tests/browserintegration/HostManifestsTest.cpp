// The host manifests that register the bridge with Chromium and Firefox:
// their names against the extension's, and the per-user files.
#include "browserintegration/HostManifests.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace pandrel {
namespace {

// A file that does not open is reported with its path and reads as empty. EXPECT is used because
// ASSERT returns without a value and cannot stand in a function that returns one.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll();
}

// Reads a manifest from the source tree, not an installed copy. Missing or malformed JSON gives an
// empty object, so the comparisons that follow fail instead of crashing.
QJsonObject extensionManifest(const char* name)
{
    return QJsonDocument::fromJson(
               readFile(QStringLiteral(PANDREL_SOURCE_DIR "/extension/") + QLatin1String(name)))
        .object();
}

TEST(HostManifestsTest, NamesAgreeWithTheExtension)
{
    // Chromium's ID: the first 16 bytes of the key's SHA-256, each hex digit as a letter a-p.
    const QByteArray key = QByteArray::fromBase64(extensionManifest("manifest.chromium.json")
                                                      .value(QStringLiteral("key"))
                                                      .toString()
                                                      .toLatin1());
    // Two hex digits stand for one byte, so the first 16 bytes are the first 32 digits.
    const QByteArray hex =
        QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(32);
    QByteArray id;
    // Each digit is read as base 16 and counted on from 'a': '0' becomes 'a', '9' becomes 'j' and
    // 'f', which is 15, becomes 'p'.
    for (char c : hex)
        id.append(char('a' + QByteArray(1, c).toInt(nullptr, 16)));
    EXPECT_EQ(id, QByteArray(HostManifests::kChromiumExtensionId));

    // A level missing from the manifest turns into an empty object and at last an empty string,
    // which does not match the ID.
    EXPECT_EQ(extensionManifest("manifest.firefox.json")
                  .value(QStringLiteral("browser_specific_settings"))
                  .toObject()
                  .value(QStringLiteral("gecko"))
                  .toObject()
                  .value(QStringLiteral("id"))
                  .toString(),
              QLatin1String(HostManifests::kFirefoxExtensionId));

    const QString background =
        QString::fromUtf8(readFile(QStringLiteral(PANDREL_SOURCE_DIR "/extension/background.js")));
    // The line is looked for letter by letter, so a change of quotes or spacing in background.js
    // fails here even if the name is still right.
    EXPECT_TRUE(background.contains(
        QStringLiteral("const HOST = '%1';").arg(QLatin1String(HostManifests::kHostName))));
}

// Goes through a manifest's whole life in one temporary home: first write, unchanged start, moved
// installation, removal. Each step builds on the files the last one left.
TEST(HostManifestsTest, UserManifestsAreWrittenOnceAndRemoved)
{
    QTemporaryDir home;
    // The space shows that the path goes into the JSON as it is, without quoting or escaping.
    const QString app = QStringLiteral("/opt/pan drel");
    ASSERT_TRUE(HostManifests::installForUser(app, home.path()));
    const QString chromium =
        HostManifests::chromiumUserDir(home.path()) + QStringLiteral("/org.pandrel.bridge.json");
    const QString firefox =
        HostManifests::firefoxUserDir(home.path()) + QStringLiteral("/org.pandrel.bridge.json");

    const QJsonObject c = QJsonDocument::fromJson(readFile(chromium)).object();
    EXPECT_EQ(c.value(QStringLiteral("path")).toString(),
              QStringLiteral("/opt/pan drel/pandrel-bridge"));
    // Chromium names its callers by origin, with the scheme and the closing slash, where Firefox
    // takes the bare extension ID. The two files therefore differ in this field.
    EXPECT_EQ(c.value(QStringLiteral("allowed_origins")).toArray(),
              QJsonArray{QStringLiteral("chrome-extension://ejkngcnjhkbmjfabgpacifekdgenadbh/")});
    const QJsonObject f = QJsonDocument::fromJson(readFile(firefox)).object();
    EXPECT_EQ(f.value(QStringLiteral("allowed_extensions")).toArray(),
              QJsonArray{QStringLiteral("pandrel@pandrel.org")});
    EXPECT_EQ(f.value(QStringLiteral("type")).toString(), QStringLiteral("stdio"));

    // A second start leaves the same file alone.
    const QDateTime before = QFileInfo(chromium).lastModified().addSecs(-100);
    {
        // The file must be open for its time to be set. The block closes it again before the next
        // installForUser looks at it.
        QFile f(chromium);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // The time is put 100 seconds back because a rewrite within the same moment could
        // otherwise leave an equal time and go unnoticed.
        ASSERT_TRUE(f.setFileTime(before, QFileDevice::FileModificationTime));
    }
    ASSERT_TRUE(HostManifests::installForUser(app, home.path()));
    EXPECT_EQ(QFileInfo(chromium).lastModified(), before);
    // A moved installation is written anew.
    ASSERT_TRUE(HostManifests::installForUser(QStringLiteral("/usr/lib/pandrel"), home.path()));
    // The application path is part of the content, so another path makes the existing file out of
    // date and it is replaced.
    EXPECT_TRUE(readFile(chromium).contains("/usr/lib/pandrel/pandrel-bridge"));

    HostManifests::removeForUser(home.path());
    EXPECT_FALSE(QFile::exists(chromium));
    EXPECT_FALSE(QFile::exists(firefox));
    // Only the manifest goes. The directory stays, since other programs keep their own host
    // manifests in it.
    EXPECT_TRUE(QFileInfo(HostManifests::chromiumUserDir(home.path())).isDir());
}

} // namespace
} // namespace pandrel
