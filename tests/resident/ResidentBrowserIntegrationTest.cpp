#include "ResidentSession.h"

#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

using namespace pandrel::test;

namespace {

const QString kSuffix = QStringLiteral("Microsoft Internet Explorer");

// The popup menu the resident program has open: its visible window that is
// neither the strip nor the icon.
QString openPopup(qint64 pid, const QString& strip, const QString& icon)
{
    for (const QString& w : searchWindows({"--onlyvisible", "--pid", QString::number(pid)})) {
        if (w == strip || w == icon) continue;
        const Geometry g = geometryOf(w);
        if (g.width > 60 && g.height > 30) return w;
    }
    return {};
}

void keys(const QStringList& names)
{
    for (const QString& k : names)
        xdotool({"key", k});
}

class ResidentWithBrowser : public ::testing::Test {
protected:
    void SetUp() override
    {
        browser.start(kAppDir + "/pandrel-browser",
                      {QStringLiteral(PANDREL_SOURCE_DIR "/tests/resident/pages/fill.html")});
        ASSERT_TRUE(browser.waitForStarted());
        ASSERT_TRUE(
            waitUntil([] { return !windowsNamed("fill-fixture.*" + kSuffix).isEmpty(); }, 60000));
        kestrup.start(kAppDir + "/Kestrup", {});
        ASSERT_TRUE(kestrup.waitForStarted());
        // The first start with a version 5 browser shows the toolbar hint first.
        QStringList found;
        ASSERT_TRUE(waitUntil(
            [&] {
                if (!windowsNamed("^\\[Pandrel\\]").isEmpty()) answerMessageBox("^\\[Pandrel\\]");
                return (found = windowsNamed(kResidentTitle)).size() == 1;
            },
            30000));
        strip = found.first();
        ASSERT_TRUE(
            waitUntil([&] { return !(icon = trayIconWindow(kestrup.processId())).isEmpty(); }));
    }
    void TearDown() override
    {
        for (QProcess* p : {&kestrup, &browser}) {
            p->terminate();
            if (!p->waitForFinished(5000)) p->kill();
        }
    }
    // Types a trigger token into the strip as the trigger objects do.
    void sendToken(const QString& token)
    {
        // The strip out of sight is a window no manager handles: it is
        // raised and focused directly, as the trigger does.
        xdotool({"windowraise", strip});
        xdotool({"windowfocus", "--sync", strip});
        xdotool({"type", "--delay", "20", token});
    }
    QString waitForPopup()
    {
        QString popup;
        waitUntil([&] { return !(popup = openPopup(kestrup.processId(), strip, icon)).isEmpty(); });
        return popup;
    }

    QProcess browser;
    QProcess kestrup;
    QString strip;
    QString icon;
};

TEST_F(ResidentWithBrowser, ProfileTokenPopsTheMenuAtThePointerAndTheChoiceFills)
{
    // Bring the browser page to the front, as a user right-clicking in it would.
    const QString page = windowsNamed("fill-fixture.*" + kSuffix).first();
    xdotool({"windowactivate", "--sync", page});
    xdotool({"mousemove", "600", "400"});
    sendToken("|[]|");
    const QString popup = waitForPopup();
    ASSERT_FALSE(popup.isEmpty());
    const Geometry g = geometryOf(popup);
    EXPECT_NEAR(g.x + g.width / 2, 600, 3);
    EXPECT_NEAR(g.y, 400, 3);

    // 编辑_添加, then the two sample profiles: choose the second.
    keys({"Down", "Down", "Down", "Return"});
    EXPECT_TRUE(waitUntil([] { return reg({"settings", "get", "WebInfo", "Flag"}) == "2"; }));
    EXPECT_TRUE(waitUntil(
        [] { return !windowsNamed("company=张三有限公司;who_x=张三;city=河北").isEmpty(); }, 30000))
        << xdotool({"getactivewindow", "getwindowname"}).toStdString();
}

TEST_F(ResidentWithBrowser, OptionsTokenOpensTheSamplePageInTheCurrentWindow)
{
    const int before = windowsNamed(kSuffix).size();
    xdotool({"windowactivate", "--sync", windowsNamed("fill-fixture.*" + kSuffix).first()});
    xdotool({"mousemove", "500", "300"});
    sendToken("|aa|");
    ASSERT_FALSE(waitForPopup().isEmpty());
    // 选择登录网站 ▸ 编辑_添加, 填表样板 (online.htt), ...
    keys({"Down", "Right", "Down", "Return"});
    EXPECT_TRUE(waitUntil([] { return !windowsNamed("^填表样板 - " + kSuffix).isEmpty(); }, 30000));
    EXPECT_EQ(windowsNamed(kSuffix).size(), before);
}

TEST_F(ResidentWithBrowser, HelpButtonOpensTheHelpPageInANewWindow)
{
    // The strip starts out of sight with this browser version; the icon shows it.
    xdotool({"mousemove", "--window", icon, "8", "8", "click", "1"});
    // Shown, the strip is a new window (out of sight it is one no manager handles).
    ASSERT_TRUE(waitUntil([&] {
        const QStringList found = windowsNamed(kResidentTitle);
        if (found.size() == 1) strip = found.first();
        return found.size() == 1 && geometryOf(strip).width == 58 && geometryOf(strip).y < 100;
    }));
    const int before = windowsNamed(kSuffix).size();
    xdotool({"mousemove", "--window", strip, "20", "160"});
    xdotool({"mousemove", "--window", strip, "28", "170", "click", "1"});
    ASSERT_FALSE(waitForPopup().isEmpty());
    // 关 于....., 帮 助 (显示/隐藏 is hidden from this button).
    keys({"Down", "Down", "Return"});
    EXPECT_TRUE(waitUntil([] { return !windowsNamed("帮助 - " + kSuffix).isEmpty(); }, 30000));
    EXPECT_EQ(windowsNamed(kSuffix).size(), before + 1);
}

} // namespace
