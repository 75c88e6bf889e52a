#include "common/SqliteSettingsStore.h"
#include "common/StoreLayout.h"
#include "platform/Paths.h"
#include "platform/sodium/SodiumDataProtection.h"
#include "resident/ResidentSession.h"
#include "support/DataSearch.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace pandrel {
namespace {

using namespace pandrel::test;

// Visible windows only: the uninstaller's hidden helper windows share its title.
QStringList shownWindows(const QString& pattern)
{
    return searchWindows({"--onlyvisible", "--name", pattern});
}

// Presses Return in the first visible window whose title matches, once it is
// there; a message box is then waited for to go.
bool pressReturnIn(const QString& pattern, bool closes = true)
{
    QStringList found;
    if (!waitUntil([&] { return !(found = shownWindows(pattern)).isEmpty(); })) return false;
    xdotool({"windowactivate", "--sync", found.first()});
    xdotool({"key", "--clearmodifiers", "Return"});
    return !closes || waitUntil([&] { return !shownWindows(pattern).contains(found.first()); });
}

void stop(QProcess& process)
{
    if (process.state() == QProcess::NotRunning) return;
    process.kill();
    process.waitForFinished();
}

// A user with a profile, their own site list and a history in the bundled
// browser runs the uninstaller through its buttons while the resident program
// runs. Afterwards nothing in their folders holds any of it, nor the key.
TEST(UserDataRemoval, NothingOfTheUserIsReadableAfterTheUninstaller)
{
    const QString marker =
        QStringLiteral("Mk%1").arg(QRandomGenerator::global()->generate64(), 0, 16);
    const QStringList userFolders{QDir::homePath(), Paths::userDir()};

    QProcess kestrup;
    kestrup.setProcessChannelMode(QProcess::ForwardedChannels);
    kestrup.start(kAppDir + QStringLiteral("/Kestrup"), {});
    ASSERT_TRUE(kestrup.waitForStarted());
    // First-run set-up may tell about the toolbar buttons first.
    ASSERT_TRUE(waitUntil(
        [&] {
            const QStringList hints = shownWindows(QStringLiteral("^\\[Pandrel\\]"));
            if (!hints.isEmpty()) pressReturnIn(QStringLiteral("^\\[Pandrel\\]"));
            return !windowsNamed(kResidentTitle).isEmpty();
        },
        60000));

    // The profile as the editor saves it: the name, a custom field and the
    // password carry the marker.
    {
        SodiumDataProtection protection(Paths::protectionKeyFile());
        SqliteSettingsStore store(Paths::settingsStoreFile(), protection);
        const int slot = StoreLayout::profileCount(store) + 1;
        ASSERT_TRUE(StoreLayout::apply(
            store, {StoreLayout::writeField(slot, 1, QStringLiteral("李雷") + marker),
                    StoreLayout::writeField(slot, 3, QStringLiteral("北京市") + marker),
                    StoreLayout::writeField(slot, StoreLayout::kPasswordField,
                                            QStringLiteral("密码") + marker),
                    StoreLayout::writeField(slot, 16, QStringLiteral("QQ") + marker),
                    StoreLayout::writeCustomLabel(slot, 16, QStringLiteral("QQ号码") + marker)}));
        ASSERT_EQ(StoreLayout::fieldValue(store, slot, StoreLayout::kPasswordField),
                  QStringLiteral("密码") + marker);
    }
    // Their own copy of the site list.
    {
        QFile sites(Paths::userSiteListFile());
        ASSERT_TRUE(sites.open(QIODevice::WriteOnly));
        sites.write((QStringLiteral("我的网站|https://") + marker + QStringLiteral(".example/|\n"))
                        .toUtf8());
    }
    // Their start at login turned off in the desktop's session settings: a
    // copy of the system's autostart entry in their own autostart folder.
    const QString autostart = QStandardPaths::writableLocation(QStandardPaths::ConfigLocation) +
                              QStringLiteral("/autostart/pandrel-kestrup.desktop");
    {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(autostart).absolutePath()));
        QFile entry(autostart);
        ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
        entry.write("[Desktop Entry]\nType=Application\nName=Pandrel\nExec=Kestrup --autostart\n"
                    "Hidden=true\n");
    }
    // A page the bundled browser keeps in its own profile.
    QTemporaryDir pages;
    const QString page = pages.filePath(QStringLiteral("stored.html"));
    {
        QFile file(page);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write((QStringLiteral("<!doctype html><meta charset=\"utf-8\"><title>t</title><script>"
                                   "localStorage.setItem('pandrel', '%1');"
                                   "document.title = 'stored-%1';</script>")
                        .arg(marker))
                       .toUtf8());
    }
    QProcess browser;
    browser.setProcessChannelMode(QProcess::ForwardedChannels);
    browser.start(kAppDir + QStringLiteral("/pandrel-browser"), {page});
    ASSERT_TRUE(browser.waitForStarted());
    QStringList browserWindows;
    ASSERT_TRUE(waitUntil(
        [&] { return !(browserWindows = windowsNamed(QStringLiteral("^stored-"))).isEmpty(); },
        60000));
    // Closed by the user, the browser ends and writes its profile out.
    requestClose(browserWindows.first());
    ASSERT_TRUE(browser.waitForFinished(30000));

    const QByteArray key = contents(Paths::protectionKeyFile());
    ASSERT_EQ(key.size(), 32);
    // The search finds each of them before the uninstaller runs.
    const QStringList before = filesHolding(userFolders, marker);
    for (const QString& expected :
         {Paths::userSiteListFile(),
          QDir::homePath() + QStringLiteral("/.local/share/") + QLatin1String(Paths::kBrowserApp)})
        EXPECT_FALSE(before.filter(expected).isEmpty())
            << expected.toStdString() << " in " << before.join(QLatin1Char(' ')).toStdString();
    EXPECT_FALSE(before.filter(QStringLiteral("settings.db")).isEmpty());
    EXPECT_FALSE(filesHoldingBytes(userFolders, key).isEmpty());

    QProcess rombect;
    rombect.setProcessChannelMode(QProcess::ForwardedChannels);
    rombect.start(kAppDir + QStringLiteral("/Rombect"), {});
    ASSERT_TRUE(rombect.waitForStarted());
    // The form's first button has the focus; Return presses it. Then the
    // confirmation, the closing message and how to remove the files.
    ASSERT_TRUE(pressReturnIn(QStringLiteral("^  Pandrel卸载$"), false));
    ASSERT_TRUE(pressReturnIn(QStringLiteral("^Rombect$")));
    ASSERT_TRUE(waitUntil([&] { return !shownWindows(QStringLiteral("^Rombect$")).isEmpty(); }));
    // By the closing message the resident program has ended, as its exit
    // command ends it, rather than being killed.
    EXPECT_TRUE(kestrup.waitForFinished(0) || kestrup.state() == QProcess::NotRunning);
    EXPECT_EQ(kestrup.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(kestrup.exitCode(), 0);
    ASSERT_TRUE(pressReturnIn(QStringLiteral("^Rombect$")));
    ASSERT_TRUE(pressReturnIn(QStringLiteral("^Rombect$")));
    ASSERT_TRUE(rombect.waitForFinished(30000));
    stop(kestrup);
    stop(rombect);

    const QStringList holdingMarker = filesHolding(userFolders, marker);
    EXPECT_TRUE(holdingMarker.isEmpty()) << holdingMarker.join(QLatin1Char(' ')).toStdString();
    const QStringList holdingKey = filesHoldingBytes(userFolders, key);
    EXPECT_TRUE(holdingKey.isEmpty()) << holdingKey.join(QLatin1Char(' ')).toStdString();
    for (const QString& file : filesUnder(userFolders))
        EXPECT_FALSE(QFileInfo(file).fileName().startsWith(QStringLiteral("protection.key")))
            << file.toStdString();
    for (const QString& dir : Paths::browserUserDirs())
        EXPECT_FALSE(QFileInfo::exists(dir)) << dir.toStdString();
    EXPECT_FALSE(QFileInfo::exists(autostart));
    // Recorded for whoever reads the log: what a removed user keeps.
    std::cout << "left after the uninstaller:\n"
              << filesUnder(userFolders).join(QLatin1Char('\n')).toStdString() << std::endl;
}

} // namespace
} // namespace pandrel
