/*
 * Checks which path UserAutostart gives for the user's autostart entry and what its removal takes
 * away. The fixture points HOME into a temporary folder and unsets XDG_CONFIG_HOME for the length
 * of a test, so the real user's entry is not touched, then restores both.
 */
#include "MainFrm/Rombect/UserAutostart.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace pandrel {
namespace {

bool write(const QString& path)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) return false;
    QFile file(path);
    return file.open(QIODevice::WriteOnly) &&
           file.write("[Desktop Entry]\nType=Application\nHidden=true\n") > 0;
}

// The folder of the user's autostart entries, as the desktops find it.
class UserAutostartTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_home = qgetenv("HOME");
        m_config = qgetenv("XDG_CONFIG_HOME");
        // XDG_CONFIG_HOME takes precedence over HOME/.config, so a value inherited from the
        // developer's session would lead the tests out of the temporary folder.
        qputenv("HOME", m_dir.filePath(QStringLiteral("home")).toUtf8());
        qunsetenv("XDG_CONFIG_HOME");
    }
    void TearDown() override
    {
        qputenv("HOME", m_home);
        // A null array means the variable was not set at all, which differs from set but empty, so
        // it is unset again rather than given an empty value.
        if (m_config.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", m_config);
    }
    QString path(const char* relative) const { return m_dir.filePath(QString::fromUtf8(relative)); }

    QTemporaryDir m_dir;
    QByteArray m_home;
    QByteArray m_config;
};

TEST_F(UserAutostartTest, EntryIsTheSystemEntrysNameInTheUsersAutostartFolder)
{
    EXPECT_EQ(UserAutostart::entryFile(), path("home/.config/autostart/pandrel-kestrup.desktop"));
    qputenv("XDG_CONFIG_HOME", path("config").toUtf8());
    EXPECT_EQ(UserAutostart::entryFile(), path("config/autostart/pandrel-kestrup.desktop"));
}

TEST_F(UserAutostartTest, RemovesTheUsersCopyAndNothingElse)
{
    const QString entry = UserAutostart::entryFile();
    const QString neighbour = path("home/.config/autostart/other-program.desktop");
    ASSERT_TRUE(write(entry));
    ASSERT_TRUE(write(neighbour));

    EXPECT_TRUE(UserAutostart::remove());

    EXPECT_FALSE(QFileInfo::exists(entry));
    EXPECT_TRUE(QFileInfo::exists(neighbour));
    // Nothing left to remove is no failure.
    EXPECT_TRUE(UserAutostart::remove());
}

TEST_F(UserAutostartTest, RemovesALinkWhateverItPointsTo)
{
    const QString entry = UserAutostart::entryFile();
    const QString target = path("elsewhere/pandrel-kestrup.desktop");
    ASSERT_TRUE(write(target));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(entry).absolutePath()));
    ASSERT_TRUE(QFile::link(target, entry));
    // With its target gone the link dangles, which an existence check that follows links would
    // report as already absent.
    ASSERT_TRUE(QFile::remove(target));

    EXPECT_TRUE(UserAutostart::remove());
    // isSymLink() looks at the link itself; exists() would be false here even if the link were
    // still there.
    EXPECT_FALSE(QFileInfo(entry).isSymLink());
}

} // namespace
} // namespace pandrel
