/*
 * Tests where the program's files are placed and how other programs are started. The path tests
 * set and unset environment variables and compare the results, going from the program's own
 * variables to the XDG ones and then to HOME. The shell tests start real processes that leave
 * files in a temporary folder, and poll for those files because the start does not wait for the
 * work to finish. An EnvGuard puts back the variables a test changes, so later tests in the same
 * process see the former environment.
 */
#include "platform/Paths.h"
#include "platform/shell/PosixShell.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace pandrel;

namespace {

// Remembers one environment variable and restores it when the scope ends, also when a failed
// ASSERT leaves the test early. It must be built before the variable is changed.
class EnvGuard {
public:
    explicit EnvGuard(const char* name) : m_name(name), m_had(qEnvironmentVariableIsSet(name))
    {
        // The value alone is not enough: qgetenv() returns an empty array both for an unset
        // variable and for one set to nothing, so m_had tells them apart.
        m_old = qgetenv(name);
    }
    ~EnvGuard()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    // Just the pointer is kept, so the name must outlive the guard; string literals do.
    const char* m_name;
    bool m_had;
    QByteArray m_old;
};

TEST(PathsTest, VariablesRelocateAndDefaultsFollowXdg)
{
    QTemporaryDir dir;
    // HOME and XDG_DATA_HOME are guarded up front although they change further down, since the
    // guards have to hold the values from before the test.
    EnvGuard user("PANDREL_USER_DIR"), machine("PANDREL_MACHINE_DIR"), xdg("XDG_DATA_HOME"),
        home("HOME");

    qputenv("PANDREL_USER_DIR", QFile::encodeName(dir.filePath(QStringLiteral("u"))));
    qputenv("PANDREL_MACHINE_DIR", QFile::encodeName(dir.filePath(QStringLiteral("m"))));
    EXPECT_EQ(Paths::settingsStoreFile(), dir.filePath(QStringLiteral("u/settings.db")));
    EXPECT_EQ(Paths::machineHiveFile(), dir.filePath(QStringLiteral("m/machine-hive.db")));

    // With both of the program's variables gone, XDG_DATA_HOME decides, and the "pandrel" folder
    // name is added below it.
    qunsetenv("PANDREL_USER_DIR");
    qunsetenv("PANDREL_MACHINE_DIR");
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath(QStringLiteral("xdg"))));
    EXPECT_EQ(Paths::userDir(), dir.filePath(QStringLiteral("xdg/pandrel")));
    struct stat st {};
    // Nothing in the test creates this folder, so stat() succeeds because userDir() has made it,
    // open to its owner alone.
    ASSERT_EQ(::stat(QFile::encodeName(Paths::userDir()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // Without XDG_DATA_HOME the XDG default applies, which is .local/share below HOME.
    qunsetenv("XDG_DATA_HOME");
    qputenv("HOME", QFile::encodeName(dir.filePath(QStringLiteral("home"))));
    EXPECT_EQ(Paths::protectionKeyFile(),
              dir.filePath(QStringLiteral("home/.local/share/pandrel/protection.key")));

    // A build tree is not under /usr: its hive sits beside the programs.
    EXPECT_EQ(Paths::installDir(), QFileInfo(QStringLiteral(PANDREL_APPDIR)).canonicalFilePath());
    EXPECT_EQ(Paths::machineDir(), Paths::installDir() + QStringLiteral("/machine"));
}

// What the uninstaller removes is found where the programs put it.
TEST(PathsTest, ResidentLockSiteListAndTheBrowsersFoldersFollowTheirPrograms)
{
    QTemporaryDir dir;
    EnvGuard user("PANDREL_USER_DIR"), data("XDG_DATA_HOME"), cache("XDG_CACHE_HOME"),
        config("XDG_CONFIG_HOME"), home("HOME");
    qputenv("PANDREL_USER_DIR", QFile::encodeName(dir.filePath(QStringLiteral("u"))));
    EXPECT_EQ(Paths::residentLockFile(), dir.filePath(QStringLiteral("u/Kestrup.lock")));
    // A folder passed in takes the place of the one from the environment, which still points to
    // "u" here.
    EXPECT_EQ(Paths::residentLockFile(QStringLiteral("/elsewhere")),
              QStringLiteral("/elsewhere/Kestrup.lock"));
    EXPECT_EQ(Paths::userSiteListFile(), dir.filePath(QStringLiteral("u/page.txt")));

    // The browser's page engine keeps its profile below Qt's folders for the
    // browser's application name; the user's folder does not move them.
    for (const char* name : {"XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"})
        qunsetenv(name);
    qputenv("HOME", QFile::encodeName(dir.filePath(QStringLiteral("home"))));
    EXPECT_EQ(Paths::browserUserDirs(),
              (QStringList{dir.filePath(QStringLiteral("home/.local/share/pandrel-browser")),
                           dir.filePath(QStringLiteral("home/.cache/pandrel-browser")),
                           dir.filePath(QStringLiteral("home/.config/pandrel-browser"))}));
    // Three different folders, so that a data, cache or config path taken from the wrong variable
    // shows up.
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath(QStringLiteral("d"))));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(dir.filePath(QStringLiteral("c"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(QStringLiteral("g"))));
    EXPECT_EQ(Paths::browserUserDirs(),
              (QStringList{dir.filePath(QStringLiteral("d/pandrel-browser")),
                           dir.filePath(QStringLiteral("c/pandrel-browser")),
                           dir.filePath(QStringLiteral("g/pandrel-browser"))}));
}

// Polls every 10 ms for at most ten seconds. It reports that the name exists and says nothing
// about the contents, which may still be on their way.
bool waitForFile(const QString& path)
{
    QDeadlineTimer deadline(10000);
    while (!QFileInfo::exists(path)) {
        if (deadline.hasExpired()) return false;
        QThread::msleep(10);
    }
    return true;
}

TEST(PosixShellTest, ArgumentsReachTheProgramUntouchedInItsWorkingFolder)
{
    QTemporaryDir dir;
    PosixShell shell;
    // One file name full of characters a shell would act on. If the argument went through a shell,
    // it would be split at the blank and the $(...) part would create "pwned"; passed as it is,
    // touch creates exactly this name.
    const QString odd = QStringLiteral("a b;$(touch pwned)|`x`'\"");
    ASSERT_TRUE(shell.startProgram(QStringLiteral("/usr/bin/touch"), {odd}, dir.path()));
    // The name is relative, so finding it in dir also proves that the working folder was used.
    EXPECT_TRUE(waitForFile(dir.filePath(odd)));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("pwned"))));

    // A program that does not exist and an empty program name must both be reported by the call
    // itself.
    EXPECT_FALSE(
        shell.startProgram(dir.filePath(QStringLiteral("no-such-program")), {}, dir.path()));
    EXPECT_FALSE(shell.startProgram(QString(), {}, dir.path()));
}

// A document goes to xdg-open only when the desktop names a program for its
// type; without one the caller hears so at once. Without xdg-mime to ask,
// xdg-open is left to try.
TEST(PosixShellTest, DocumentsOpenOnlyWhenTheDesktopHasAProgramForThem)
{
    const struct {
        const char* name;
        const char* defaultProgram; // what xdg-mime answers; none: no xdg-mime
        bool opens;
    } cases[] = {
        {"registered", "mousepad.desktop", true},
        {"nothing registered", "", false},
        {"no xdg-mime", nullptr, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString bin = dir.filePath(QStringLiteral("bin"));
        ASSERT_TRUE(QDir().mkpath(bin));
        // Writes a small executable into bin. The lambda returns nothing because ASSERT_TRUE needs
        // a void function.
        auto script = [&](const char* name, const QByteArray& body) {
            QFile f(bin + QLatin1Char('/') + QLatin1String(name));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("#!/bin/sh\n" + body + "\n");
            // Closed before it is run: Linux refuses to execute a file that is still open for
            // writing.
            f.close();
            f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        };
        const QString opened = dir.filePath(QStringLiteral("opened"));
        // Stands in for xdg-open and writes its first argument, without a newline, to a file the
        // test can compare.
        script("xdg-open", "printf '%s' \"$1\" > '" + QFile::encodeName(opened) + "'");
        if (c.defaultProgram) script("xdg-mime", QByteArray("echo ") + c.defaultProgram);
        EnvGuard path("PATH");
        // PATH holds nothing but bin, so the desktop's real tools cannot be found and a script not
        // written is truly absent. The scripts still run, as /bin/sh is named in full and echo and
        // printf are built into the common shells.
        qputenv("PATH", QFile::encodeName(bin));
        const QString list = dir.filePath(QStringLiteral("page.txt"));
        QFile text(list);
        ASSERT_TRUE(text.open(QIODevice::WriteOnly));
        text.write("样板|online.htt|\r\n");
        text.close();

        PosixShell shell;
        // The document is given by its bare name and a folder; the argument checked at the end
        // must be the full path made from both.
        EXPECT_EQ(shell.openDocument(QStringLiteral("page.txt"), dir.path()), c.opens);
        if (!c.opens) {
            EXPECT_FALSE(QFileInfo::exists(opened)) << "xdg-open ran";
            continue;
        }
        ASSERT_TRUE(waitForFile(opened));
        QFile got(opened);
        // The file is written by the time it can be read whole.
        QDeadlineTimer deadline(10000);
        QByteArray arg;
        // The script's redirection creates the file before printf fills it, so a first read may
        // come back empty. Reading goes on until something arrives or the time is up.
        while (arg.isEmpty() && !deadline.hasExpired()) {
            if (got.open(QIODevice::ReadOnly)) {
                arg = got.readAll();
                got.close();
            }
            if (arg.isEmpty()) QThread::msleep(10);
        }
        EXPECT_EQ(QFile::decodeName(arg), list);
    }
}

} // namespace
