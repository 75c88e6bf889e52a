// The strip's hidden state on the session's screen and window manager (set by
// the test's ctest entry): out of sight after the first start, after a
// trigger, after the close box; the toggle brings it to the top and back.
#include "ResidentSession.h"
#include "components/browseraccess/BrowserBus.h"

#include <QDBusArgument>
#include <QDBusMetaType>

#include <QGuiApplication>
#include <QPixmap>
#include <QProcess>
#include <QRect>
#include <QScreen>
#include <gtest/gtest.h>
#include <iostream>

using namespace pandrel::test;

namespace {

const QString kVersionKey =
    QStringLiteral("Software\\Microsoft\\Internet Explorer\\ActiveX Compatibility");
const QString kPageTitle = QStringLiteral("fill-fixture.*Microsoft Internet Explorer");

QRect screenRect()
{
    return QGuiApplication::primaryScreen()->geometry();
}

QRect rectOf(const QString& window)
{
    const Geometry g = geometryOf(window);
    return {g.x, g.y, g.width, g.height};
}

// The strip and, when a manager draws one, its frame: nothing of either may
// show on the screen.
bool outOfSight(const QString& window)
{
    const QRect r = rectOf(window);
    return r.isValid() && !r.intersects(screenRect());
}

// Still mapped, so the trigger can give it the focus and type into it.
bool mapped(const QString& window)
{
    return run(QStringLiteral("xwininfo"), {"-id", window}).contains(QLatin1String("IsViewable"));
}

// The left edge of the frame a manager draws around the window; managers
// differ on whether a requested position places the frame or the window.
int frameLeft(const QString& window)
{
    const QString extents = run(QStringLiteral("xprop"), {"-id", window, "_NET_FRAME_EXTENTS"});
    return geometryOf(window).x - extents.section(QLatin1Char('='), 1).section(',', 0, 0).toInt();
}

int visibleKestrupWindows()
{
    return visibleWindows(QStringLiteral("Kestrup"));
}

class HiddenStrip : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A browser of version 5 makes the strip start hidden.
        reg({"add", "HKLM", kVersionKey, "Version", "REG_SZ", "5.00.2919.6307"});
        kestrup.start(kAppDir + "/Kestrup", {});
        ASSERT_TRUE(kestrup.waitForStarted());
        // The first start's hint, and without a tray the icon's failure box.
        QStringList found;
        ASSERT_TRUE(waitUntil(
            [&] {
                for (const QString& title :
                     {QStringLiteral("^\\[Pandrel\\]提示$"), QStringLiteral("^Tolvane$")})
                    if (!windowsNamed(title).isEmpty()) answerMessageBox(title);
                return (found = windowsNamed(kResidentTitle)).size() == 1;
            },
            60000));
        strip = found.first();
    }
    // The strip's window: a new one each time it goes out of sight or comes back.
    QString currentStrip()
    {
        const QStringList found = windowsNamed(kResidentTitle);
        if (found.size() == 1) strip = found.first();
        return strip;
    }

    void TearDown() override
    {
        for (QProcess* p : {&kestrup, &browser}) {
            p->terminate();
            if (!p->waitForFinished(5000)) p->kill();
        }
    }

    // Presses the browser's toolbar button with the given text and waits for
    // the resident program's menu.
    bool pressToolbarButton(const QString& text)
    {
        if (browser.state() == QProcess::NotRunning) {
            browser.start(kAppDir + "/pandrel-browser",
                          {QStringLiteral(PANDREL_SOURCE_DIR "/tests/resident/pages/fill.html")});
            if (!waitUntil([&] { return !windowsNamed(kPageTitle).isEmpty(); }, 60000))
                return false;
        }
        const QString page = windowsNamed(kPageTitle).first();
        xdotool({"windowactivate", "--sync", page});
        QPoint at;
        if (!waitUntil([&] { return !(at = toolbarButton(page, text)).isNull(); })) return false;
        const int before = visibleKestrupWindows();
        xdotool({"mousemove", "--sync", QString::number(at.x()), QString::number(at.y())});
        xdotool({"click", "1"});
        const bool popped = waitUntil([&] { return visibleKestrupWindows() > before; }, 20000);
        if (!popped) {
            snapshot("no-menu");
            std::cerr << "no menu: focus " << qPrintable(xdotool({"getwindowfocus"})) << ", active "
                      << qPrintable(xdotool({"getactivewindow"})) << ", strip " << qPrintable(strip)
                      << ", manager "
                      << qPrintable(run("xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"})) << '\n'
                      << qPrintable(run("xwininfo", {"-id", strip})) << '\n';
        }
        return popped;
    }

    // With PANDREL_TEST_SHOTS set, the screen at a failing step is kept there.
    static void snapshot(const char* name)
    {
        const QString dir = qEnvironmentVariable("PANDREL_TEST_SHOTS");
        if (dir.isEmpty()) return;
        QGuiApplication::primaryScreen()->grabWindow(0).save(
            dir + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png"));
    }

    // Escape until the menus are closed; a menu takes the keyboard a moment
    // after it shows, so the key is sent again while one is still open.
    void closeMenus(int windowsWithoutMenu)
    {
        for (int i = 0; i < 10 && visibleKestrupWindows() > windowsWithoutMenu; ++i) {
            xdotool({"key", "Escape"});
            waitUntil([&] { return visibleKestrupWindows() <= windowsWithoutMenu; }, 1000);
        }
    }

    // The centre of a toolbar button of the page's window, as the browser
    // reports its buttons over the bus.
    QPoint toolbarButton(const QString& page, const QString& text)
    {
        const int count = bus.call(QStringLiteral("WindowCount"), {}).arguments().value(0).toInt();
        for (int i = 0; i < count; ++i) {
            const uint w = bus.call(QStringLiteral("WindowAt"), {i}).arguments().value(0).toUInt();
            if (bus.call(QStringLiteral("Hwnd"), {w}).arguments().value(0).toUInt() !=
                page.toUInt())
                continue;
            const QDBusMessage reply = bus.call(QStringLiteral("ToolbarButtons"), {w});
            const QStringList texts = reply.arguments().value(0).toStringList();
            const QList<int> r = qdbus_cast<QList<int>>(reply.arguments().value(1));
            const int b = int(texts.indexOf(text));
            if (b < 0 || 4 * b + 3 >= r.size()) return {};
            return {r[4 * b] + r[4 * b + 2] / 2, r[4 * b + 1] + r[4 * b + 3] / 2};
        }
        return {};
    }

    // The toggle: the tray icon's left click where there is a tray, else the
    // options menu's "文 件" > "显示/隐藏窗体菜单".
    void toggle()
    {
        const QString icon = trayIconWindow(kestrup.processId());
        if (!icon.isEmpty()) {
            xdotool({"mousemove", "--window", icon, "8", "8", "click", "1"});
            return;
        }
        const int before = visibleKestrupWindows();
        ASSERT_TRUE(pressToolbarButton(QStringLiteral("选项")));
        // "文 件" stands last in the options menu; its first entry is the toggle.
        for (int attempt = 0; attempt < 5; ++attempt) {
            xdotool({"key", "--delay", "100", "Up", "Right"});
            if (waitUntil([&] { return visibleKestrupWindows() > before + 1; }, 1000)) break;
        }
        xdotool({"key", "Return"});
        closeMenus(before);
    }

    QProcess kestrup;
    QProcess browser;
    QString strip;
    pandrel::BrowserBus bus{QDBusConnection::sessionBus()};
};

TEST_F(HiddenStrip, OutOfSightUntilToggledBackEvenAfterTriggers)
{
    SCOPED_TRACE(qPrintable(QStringLiteral("screen %1x%2, %3")
                                .arg(screenRect().width())
                                .arg(screenRect().height())
                                .arg(qEnvironmentVariable("PANDREL_SESSION_WM", "icewm"))));
    EXPECT_TRUE(waitUntil([&] { return outOfSight(currentStrip()); }, 10000))
        << "after the first start: y=" << geometryOf(currentStrip()).y;
    EXPECT_TRUE(mapped(currentStrip()));
    const Geometry hidden = geometryOf(currentStrip());
    EXPECT_EQ(hidden.width, 58);
    EXPECT_EQ(hidden.height, 243);

    // The trigger raises the strip and types into it; the menu pops, the strip
    // stays out of sight.
    const int withoutMenu = visibleKestrupWindows();
    ASSERT_TRUE(pressToolbarButton(QStringLiteral("填表"))) << "the profile menu appears";
    EXPECT_TRUE(outOfSight(currentStrip()))
        << "after the trigger: y=" << geometryOf(currentStrip()).y;
    closeMenus(withoutMenu);
    EXPECT_TRUE(outOfSight(currentStrip()));
    // The keyboard is the browser's again: the user types on in the page.
    const QString page = windowsNamed(kPageTitle).value(0);
    EXPECT_TRUE(waitUntil([&] { return xdotool({"getwindowfocus"}) == page; }, 5000))
        << "focus on " << qPrintable(xdotool({"getwindowfocus"})) << ", page " << qPrintable(page)
        << ", strip " << qPrintable(currentStrip());

    // The toggle shows it at the top, in full, with its left edge kept.
    toggle();
    EXPECT_TRUE(waitUntil([&] { return screenRect().contains(rectOf(currentStrip())); }, 10000))
        << "shown expected, y=" << geometryOf(currentStrip()).y;
    EXPECT_LT(geometryOf(currentStrip()).y, 100);
    EXPECT_TRUE(geometryOf(currentStrip()).x == hidden.x || frameLeft(currentStrip()) == hidden.x)
        << "left edge " << geometryOf(currentStrip()).x << ", hidden at " << hidden.x;

    // The close box hides it, and the toggle shows it and hides it again.
    requestClose(currentStrip());
    EXPECT_TRUE(waitUntil([&] { return outOfSight(currentStrip()); }, 10000))
        << "after the close box: y=" << geometryOf(currentStrip()).y;
    EXPECT_TRUE(waitUntil([&] { return mapped(currentStrip()); }, 10000));
    EXPECT_EQ(geometryOf(currentStrip()).x, hidden.x);
    EXPECT_EQ(kestrup.state(), QProcess::Running);
    toggle();
    EXPECT_TRUE(waitUntil([&] { return screenRect().contains(rectOf(currentStrip())); }, 10000));
    toggle();
    EXPECT_TRUE(waitUntil([&] { return outOfSight(currentStrip()); }, 10000))
        << "after the toggle: y=" << geometryOf(currentStrip()).y;

    // A trigger still reaches the strip hidden again.
    ASSERT_TRUE(pressToolbarButton(QStringLiteral("填表")));
    EXPECT_TRUE(outOfSight(currentStrip()));
    closeMenus(withoutMenu);
}

} // namespace
