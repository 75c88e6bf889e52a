#include "common/SqliteSettingsStore.h"
#include "common/StoreLayout.h"
#include "platform/Paths.h"
#include "platform/sodium/SodiumDataProtection.h"
#include "platform/sqlite/SqliteRegistry.h"
#include "platform/x11/X11WindowSystem.h"
#include "platform/x11/XTestKeyboard.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <functional>
#include <gtest/gtest.h>
#include <optional>

namespace pandrel {
namespace {

const QString kMenuExt =
    QStringLiteral(".DEFAULT\\Software\\Microsoft\\Internet Explorer\\MenuExt");
const QString kCmdMapping =
    QStringLiteral(".DEFAULT\\Software\\Microsoft\\Internet Explorer\\Extensions\\CmdMapping");
const QString kExtensions = QStringLiteral("Software\\Microsoft\\Internet Explorer\\Extensions");

bool waitFor(const std::function<bool()>& condition, int ms)
{
    const QDeadlineTimer deadline(ms);
    while (!condition()) {
        if (deadline.hasExpired()) return false;
        QThread::msleep(50);
    }
    return true;
}

QString readStore(const QString& section, const QString& key)
{
    SodiumDataProtection protection(Paths::protectionKeyFile());
    SqliteSettingsStore store(Paths::settingsStoreFile(), protection);
    return store.value(QString::fromLatin1(kApp), section, key);
}

// Installs the built tree into a temporary prefix and uses it as a user
// would: first start of the resident program, the uninstaller confirmed
// through its real message boxes, a fresh first start, the removal script.
class InstallUninstallTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        if (m_kestrup.state() != QProcess::NotRunning) {
            m_kestrup.kill();
            m_kestrup.waitForFinished(5000);
        }
    }

    QString app() const { return m_prefix.path() + QStringLiteral("/lib/pandrel"); }

    void startKestrup()
    {
        m_kestrup.setProgram(m_prefix.path() + QStringLiteral("/bin/Kestrup"));
        m_kestrup.setProcessChannelMode(QProcess::ForwardedChannels);
        m_kestrup.start();
        ASSERT_TRUE(m_kestrup.waitForStarted(10000));
        // A first start tells about the toolbar buttons in a message box;
        // the user reads it and presses Enter.
        XTestKeyboard keyboard(m_windows);
        ASSERT_TRUE(waitFor(
            [&] {
                const WindowId active = m_windows.activeWindow();
                if (active && m_windows.windowTitle(active) == QStringLiteral("[Pandrel]提示"))
                    keyboard.typeText(QStringLiteral("\n"), active);
                return m_windows.findWindow(QStringLiteral("         10")) != 0 &&
                       !readStore(QStringLiteral("Uninstall"), QStringLiteral("Key2")).isEmpty();
            },
            60000))
            << "the resident window appears after first-run set-up";
    }

    void stopKestrup()
    {
        m_kestrup.terminate();
        if (!m_kestrup.waitForFinished(10000)) {
            m_kestrup.kill();
            m_kestrup.waitForFinished(5000);
        }
    }

    // Confirms the uninstaller and answers each of its message boxes with
    // Enter, as a user at the keyboard would. Returns how many boxes there were.
    int runRombectConfirmed()
    {
        QProcess rombect;
        rombect.setProgram(m_prefix.path() + QStringLiteral("/bin/Rombect"));
        rombect.setProcessChannelMode(QProcess::ForwardedChannels);
        rombect.start();
        EXPECT_TRUE(rombect.waitForStarted(10000));
        XTestKeyboard keyboard(m_windows);
        bool confirmed = false;
        int boxes = 0;
        WindowId lastBox = 0;
        const QDeadlineTimer deadline(60000);
        while (rombect.state() != QProcess::NotRunning && !deadline.hasExpired()) {
            // A message box comes up active; the program's hidden helper
            // windows share its title, so only the active one counts.
            const WindowId active = m_windows.activeWindow();
            if (active && m_windows.windowTitle(active) == QStringLiteral("Rombect")) {
                if (active != lastBox && keyboard.typeText(QStringLiteral("\n"), active)) {
                    ++boxes;
                    lastBox = active;
                }
            } else if (!confirmed) {
                const WindowId form = m_windows.findWindow(QStringLiteral("  Pandrel卸载"));
                if (form) {
                    m_windows.raiseAndActivate(form);
                    // The form's first button has the focus; Space presses it.
                    confirmed = waitFor([&] { return m_windows.activeWindow() == form; }, 3000) &&
                                keyboard.typeText(QStringLiteral(" "), form);
                }
            }
            rombect.waitForFinished(200);
        }
        EXPECT_EQ(rombect.state(), QProcess::NotRunning) << "Rombect ends by itself";
        if (rombect.state() != QProcess::NotRunning) {
            rombect.kill();
            rombect.waitForFinished(5000);
        }
        return boxes;
    }

    QTemporaryDir m_prefix;
    X11WindowSystem m_windows;
    QProcess m_kestrup;
};

TEST_F(InstallUninstallTest, InstallUseUninstallRemove)
{
    ASSERT_TRUE(m_windows.hasDisplay());
    ASSERT_TRUE(m_prefix.isValid());
    // The installation's own machine hive, apart from the one the session
    // registered the build into, so its removal can be seen whole.
    QTemporaryDir hives;
    const QString machine = hives.filePath(QStringLiteral("machine"));
    qputenv("PANDREL_MACHINE_DIR", machine.toUtf8());
    auto filesUnder = [](const QString& dir) {
        QStringList files;
        QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next();
        return files;
    };
    ASSERT_TRUE(filesUnder(m_prefix.path()).isEmpty());

    // Installing writes the machine hive only: no data folder of the
    // installing user is made (and left behind).
    const QString installerData = hives.filePath(QStringLiteral("installer-data"));
    QProcessEnvironment installEnv = QProcessEnvironment::systemEnvironment();
    installEnv.insert(QStringLiteral("PANDREL_USER_DIR"), installerData);
    QProcess install;
    install.setProcessEnvironment(installEnv);
    install.setProcessChannelMode(QProcess::MergedChannels);
    install.start(QStringLiteral("cmake"),
                  {QStringLiteral("--install"), QStringLiteral(PANDREL_BUILD_DIR),
                   QStringLiteral("--prefix"), m_prefix.path()});
    ASSERT_TRUE(install.waitForFinished(600000));
    ASSERT_EQ(install.exitCode(), 0) << install.readAll().toStdString();
    EXPECT_FALSE(QFileInfo::exists(installerData));

    for (const char* path :
         {"bin/Kestrup", "bin/Rombect", "bin/pandrel-browser", "lib/pandrel/fillit.htt",
          "lib/pandrel/libTrellin.so", "lib/pandrel/pandrel-uninstall.sh",
          "share/applications/pandrel-kestrup.desktop",
          "share/applications/pandrel-browser.desktop",
          "share/dbus-1/services/org.pandrel.Browser.service"})
        EXPECT_TRUE(QFileInfo::exists(m_prefix.filePath(QString::fromLatin1(path)))) << path;
    QFile service(
        m_prefix.filePath(QStringLiteral("share/dbus-1/services/org.pandrel.Browser.service")));
    ASSERT_TRUE(service.open(QIODevice::ReadOnly));
    EXPECT_TRUE(service.readAll().contains(
        (QStringLiteral("Exec=") + app() + QStringLiteral("/pandrel-browser --service")).toUtf8()));

    {
        SqliteRegistry registry(Paths::userHiveFile(), Paths::machineHiveFile());
        const auto server = registry.value(
            RegRoot::ClassesRoot,
            QStringLiteral("CLSID\\{6E0B2A41-5C3D-4F7A-9B12-3A4C5D6E7F05}\\InprocServer32"),
            QString());
        ASSERT_TRUE(server.has_value()) << "installation registers the components";
        EXPECT_EQ(server->text,
                  QFileInfo(app() + QStringLiteral("/libTrellin.so")).canonicalFilePath());
    }

    startKestrup();
    const QString firstKey1 = readStore(QStringLiteral("Uninstall"), QStringLiteral("Key1"));
    EXPECT_EQ(QFileInfo(readStore(QStringLiteral("WebInfo"), QStringLiteral("Mypath")))
                  .canonicalFilePath(),
              QFileInfo(app()).canonicalFilePath());
    stopKestrup();
    {
        SqliteRegistry registry(Paths::userHiveFile(), Paths::machineHiveFile());
        EXPECT_TRUE(
            registry.keyExists(RegRoot::Users, kMenuExt + QStringLiteral("\\[Pandrel]填表")));
        EXPECT_TRUE(
            registry.keyExists(RegRoot::LocalMachine, kExtensions + QLatin1Char('\\') + firstKey1));
    }

    // Confirmation, the closing message and how to remove the files.
    EXPECT_EQ(runRombectConfirmed(), 3);
    {
        SqliteRegistry registry(Paths::userHiveFile(), Paths::machineHiveFile());
        EXPECT_TRUE(registry.subKeys(RegRoot::Users, kMenuExt)
                        .filter(QStringLiteral("[Pandrel]"))
                        .isEmpty());
        EXPECT_FALSE(
            registry.keyExists(RegRoot::LocalMachine, kExtensions + QLatin1Char('\\') + firstKey1));
        EXPECT_FALSE(registry.value(RegRoot::Users, kCmdMapping, firstKey1).has_value());
    }
    for (const auto& [section, key] : {std::pair{"WebInfo", "Mypath"},
                                       {"WebInfo1", "1"},
                                       {"Uninstall", "Key1"},
                                       {"Uninstall", "Key2"}})
        EXPECT_TRUE(readStore(QString::fromLatin1(section), QString::fromLatin1(key)).isEmpty())
            << section << "/" << key;

    // The next start is a first start again: new buttons, new identifiers.
    startKestrup();
    const QString secondKey1 = readStore(QStringLiteral("Uninstall"), QStringLiteral("Key1"));
    EXPECT_FALSE(secondKey1.isEmpty());
    EXPECT_NE(secondKey1, firstKey1);
    EXPECT_FALSE(readStore(QStringLiteral("WebInfo1"), QStringLiteral("1")).isEmpty());
    stopKestrup();

    QProcess removal;
    removal.setProcessChannelMode(QProcess::MergedChannels);
    removal.start(app() + QStringLiteral("/pandrel-uninstall.sh"), {QStringLiteral("-y")});
    ASSERT_TRUE(removal.waitForFinished(60000));
    EXPECT_EQ(removal.exitCode(), 0) << removal.readAll().toStdString();
    EXPECT_FALSE(QFileInfo::exists(app()));
    EXPECT_FALSE(QFileInfo::exists(m_prefix.filePath(QStringLiteral("bin/Kestrup"))));
    EXPECT_FALSE(QFileInfo(m_prefix.filePath(QStringLiteral("bin/Kestrup"))).isSymLink());
    EXPECT_FALSE(QFileInfo::exists(
        m_prefix.filePath(QStringLiteral("share/applications/pandrel-kestrup.desktop"))));
    // Nothing of the installation is left: no file under the prefix, and the
    // machine hive it registered into is gone with its folder.
    EXPECT_EQ(filesUnder(m_prefix.path()), QStringList());
    // Nor a folder it made below the prefix's own bin/, lib/ and share/.
    QStringList folders;
    QDirIterator dirs(m_prefix.path(), QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden,
                      QDirIterator::Subdirectories);
    while (dirs.hasNext()) {
        const QString dir = dirs.next();
        if (QDir(m_prefix.path()).relativeFilePath(dir).contains(QLatin1Char('/'))) folders << dir;
    }
    EXPECT_TRUE(folders.isEmpty()) << folders.join(QLatin1Char(' ')).toStdString();
    EXPECT_FALSE(QFileInfo::exists(machine)) << "the machine hive is left behind";
}

} // namespace
} // namespace pandrel
