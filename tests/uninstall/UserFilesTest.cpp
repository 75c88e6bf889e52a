#include "MainFrm/Rombect/UserFiles.h"
#include "support/DataSearch.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace pandrel {
namespace {

bool write(const QString& path, const QByteArray& bytes)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) return false;
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A user's folders as the programs leave them, plus what is not ours to
// remove: the store file itself, a neighbour's folder, and a file the
// browser's folder links to from outside.
class UserFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        const QString user = path("user");
        for (const char* name :
             {"user/settings.db", "user/settings.db.damaged-20260101-120000",
              "user/settings.db.damaged-20260101-120000-wal", "user/protection.key",
              "user/protection.key.new", "user/page.txt", "user/user-hive.db",
              "data/pandrel-browser/QtWebEngine/pandrel-browser/Local Storage/leveldb/000003.log",
              "cache/pandrel-browser/QtWebEngine/pandrel-browser/Cache/data_0",
              "data/other-program/notes.txt", "outside/linked.txt"})
            ASSERT_TRUE(write(path(name), QByteArrayLiteral("content ") + name));
        ASSERT_TRUE(
            QFile::link(path("outside/linked.txt"), path("data/pandrel-browser/QtWebEngine/link")));
        m_places = {QDir(user).filePath(QStringLiteral("settings.db")),
                    QDir(user).filePath(QStringLiteral("protection.key")),
                    QDir(user).filePath(QStringLiteral("page.txt")),
                    {path("data/pandrel-browser"), path("cache/pandrel-browser"),
                     path("config/pandrel-browser")}};
    }

    QString path(const char* relative) const { return m_dir.filePath(QLatin1String(relative)); }
    QStringList left() const
    {
        QStringList names;
        for (const QString& file : test::filesUnder({m_dir.path()}))
            names << QDir(m_dir.path()).relativeFilePath(file);
        return names;
    }

    QTemporaryDir m_dir;
    UserFiles::Places m_places;
};

TEST_F(UserFilesTest, RemovesTheUsersDataAndNothingElse)
{
    EXPECT_TRUE(UserFiles::remove(m_places));
    EXPECT_EQ(left(),
              (QStringList{QStringLiteral("data/other-program/notes.txt"),
                           QStringLiteral("outside/linked.txt"), QStringLiteral("user/settings.db"),
                           QStringLiteral("user/user-hive.db")}));
    EXPECT_FALSE(QFileInfo::exists(path("data/pandrel-browser")));
    EXPECT_FALSE(QFileInfo::exists(path("cache/pandrel-browser")));

    // A second run finds nothing left and says so.
    EXPECT_TRUE(UserFiles::remove(m_places));
}

// A browser folder given under another name (a parent it might have been
// computed from) is never removed.
TEST_F(UserFilesTest, OnlyFoldersOfTheBrowsersOwnNameGo)
{
    m_places.browserDirs = {path("data"), path("cache/")};
    EXPECT_FALSE(UserFiles::remove(m_places));
    EXPECT_TRUE(QFileInfo::exists(
        path("data/pandrel-browser/QtWebEngine/pandrel-browser/Local Storage/leveldb/000003.log")));
    EXPECT_TRUE(QFileInfo::exists(path("data/other-program/notes.txt")));
    EXPECT_TRUE(QFileInfo::exists(path("cache/pandrel-browser")));
}

} // namespace
} // namespace pandrel
