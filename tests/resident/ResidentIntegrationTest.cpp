#include "ResidentSession.h"

#include <QProcess>
#include <gtest/gtest.h>

using namespace pandrel::test;

namespace {

const QString kVersionKey =
    QStringLiteral("Software\\Microsoft\\Internet Explorer\\ActiveX Compatibility");

// One session: the first start of a new user, then everything that follows.
TEST(ResidentProgram, FirstStartSingleInstanceCloseAndTray)
{
    // A browser of version 5 makes the strip start hidden and set-up hint once.
    reg({"add", "HKLM", kVersionKey, "Version", "REG_SZ", "5.00.2919.6307"});

    QProcess kestrup;
    kestrup.start(kAppDir + "/Kestrup", {});
    ASSERT_TRUE(kestrup.waitForStarted());
    ASSERT_TRUE(answerMessageBox("^\\[Pandrel\\]"));

    QStringList windows;
    ASSERT_TRUE(waitUntil([&] { return (windows = windowsNamed(kResidentTitle)).size() == 1; }));
    // The strip is a new window each time it goes out of sight or comes back
    // (out of sight it is one no manager handles); it is found by its caption.
    QString window = windows.first();
    auto current = [&] {
        const QStringList found = windowsNamed(kResidentTitle);
        if (found.size() == 1) window = found.first();
        return window;
    };
    // A window already gone reads as 0 x 0 at 0,0, which is not the strip shown.
    auto shownAtTop = [&] {
        const Geometry g = geometryOf(current());
        return g.width == 58 && g.y < 100;
    };
    // The window manager keeps the strip's title on the screen, so "hidden" is
    // as far down as it lets the window go.
    EXPECT_TRUE(waitUntil([&] { return geometryOf(current()).y > 600; }))
        << "hidden position expected, y=" << geometryOf(window).y;
    EXPECT_EQ(geometryOf(window).width, 58);
    EXPECT_EQ(geometryOf(window).height, 243);

    // The samples, the marker and the browser integration.
    EXPECT_EQ(reg({"settings", "get", "WebInfo1", "1"}), "网站登录资料示例");
    EXPECT_EQ(reg({"settings", "get", "WebInfo2", "1"}), "张三的个人资料");
    EXPECT_EQ(reg({"settings", "get", "Tag", "RegAlready"}), "RegAlready");
    EXPECT_EQ(reg({"settings", "get", "WebInfo", "Mypath"}), kAppDir);
    const QString key1 = reg({"settings", "get", "Uninstall", "Key1"});
    const QString key2 = reg({"settings", "get", "Uninstall", "Key2"});
    EXPECT_EQ(key1.size(), 38);
    EXPECT_EQ(key2.size(), 38);
    const QString ext = "Software\\Microsoft\\Internet Explorer\\Extensions\\";
    EXPECT_EQ(reg({"query", "HKLM", ext + key1, "ButtonText"}), "填表");
    EXPECT_EQ(reg({"query", "HKLM", ext + key2, "Script"}), kAppDir + "/key2.htt");
    EXPECT_EQ(reg({"query", "HKU",
                   ".DEFAULT\\Software\\Microsoft\\Internet Explorer\\MenuExt\\[Pandrel]填表",
                   "contexts"}),
              "243");

    // The buttons are the registered image button control.
    EXPECT_EQ(reg({"query", "HKCR", "IE5btn.Glintel\\Clsid", ""}),
              "{6E0B2A41-5C3D-4F7A-9B12-3A4C5D6E7F09}");

    // A second start ends at once and leaves one window.
    QProcess second;
    second.start(kAppDir + "/Kestrup", {});
    ASSERT_TRUE(second.waitForFinished(15000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(windowsNamed(kResidentTitle).size(), 1);
    EXPECT_EQ(kestrup.state(), QProcess::Running);

    // A left click on the icon brings the strip to the top of the screen.
    QString icon;
    ASSERT_TRUE(waitUntil([&] { return !(icon = trayIconWindow(kestrup.processId())).isEmpty(); }));
    xdotool({"mousemove", "--window", icon, "8", "8", "click", "1"});
    EXPECT_TRUE(waitUntil(shownAtTop)) << "shown position expected, y=" << geometryOf(window).y;

    // Closing only moves it out of sight; the program goes on.
    requestClose(window);
    EXPECT_TRUE(waitUntil([&] { return geometryOf(current()).y > 600; }));
    EXPECT_EQ(kestrup.state(), QProcess::Running);
    EXPECT_EQ(windowsNamed(kResidentTitle).size(), 1);

    xdotool({"mousemove", "--window", icon, "8", "8", "click", "1"});
    EXPECT_TRUE(waitUntil(shownAtTop));

    kestrup.terminate();
    if (!kestrup.waitForFinished(5000)) kestrup.kill();
}

} // namespace
