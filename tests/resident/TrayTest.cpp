// The notification icon's file menu on the session's tray (set by the test's
// ctest entry): icewm's X11 tray, where the resident program pops the menu
// itself, or xfce4-panel's tray, which hosts StatusNotifierItem icons and
// draws the menu the item announces over the bus (com.canonical.dbusmenu).
#include "PrintQString.h"
#include "ResidentSession.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QProcess>
#include <gtest/gtest.h>

using namespace pandrel::test;

namespace {

const bool kStatusNotifierTray = qEnvironmentVariable("PANDREL_TEST_TRAY") == "xfce4-panel";

QVariant busProperty(const QString& service, const QString& path, const QString& interface,
                     const QString& name)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        service, path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    call << interface << name;
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
    return reply.arguments().first().value<QDBusVariant>().variant();
}

// The item the program announced to the tray's watcher, as "service/path".
QString announcedItem(qint64 pid)
{
    const QVariant items = busProperty(QStringLiteral("org.kde.StatusNotifierWatcher"),
                                       QStringLiteral("/StatusNotifierWatcher"),
                                       QStringLiteral("org.kde.StatusNotifierWatcher"),
                                       QStringLiteral("RegisteredStatusNotifierItems"));
    for (const QString& item : items.toStringList()) {
        const QString service = item.section(QLatin1Char('/'), 0, 0);
        if (QDBusConnection::sessionBus().interface()->servicePid(service).value() == pid)
            return item;
    }
    return {};
}

struct MenuEntry {
    QString label; // "-" for a separator
    bool visible = true;
    int toggleState = -1;
};

// The top level of a dbusmenu layout, (ia{sv}av), as the tray reads it.
QList<MenuEntry> menuLayout(const QString& service, const QString& path)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        service, path, QStringLiteral("com.canonical.dbusmenu"), QStringLiteral("GetLayout"));
    call << 0 << -1 << QStringList();
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call);
    QList<MenuEntry> entries;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() < 2) return entries;
    const QDBusArgument root = reply.arguments().at(1).value<QDBusArgument>();
    int id = 0;
    QVariantMap properties;
    root.beginStructure();
    root >> id >> properties;
    root.beginArray();
    while (!root.atEnd()) {
        QDBusVariant child;
        root >> child;
        const QDBusArgument item = child.variant().value<QDBusArgument>();
        item.beginStructure();
        item >> id >> properties;
        item.endStructure();
        MenuEntry entry;
        entry.label = properties.value(QStringLiteral("type")) == QLatin1String("separator")
                          ? QStringLiteral("-")
                          : properties.value(QStringLiteral("label")).toString();
        entry.visible = properties.value(QStringLiteral("visible"), true).toBool();
        entry.toggleState = properties.value(QStringLiteral("toggle-state"), -1).toInt();
        entries << entry;
    }
    root.endArray();
    root.endStructure();
    return entries;
}

QStringList visibleLabels(const QList<MenuEntry>& entries)
{
    QStringList labels;
    for (const MenuEntry& e : entries)
        if (e.visible) labels << e.label;
    return labels;
}

MenuEntry entryLabelled(const QList<MenuEntry>& entries, const QString& label)
{
    for (const MenuEntry& e : entries)
        if (e.label == label) return e;
    return {QStringLiteral("(missing)"), false, -1};
}

QString center(int origin, int extent)
{
    return QString::number(origin + extent / 2);
}

class Tray : public ::testing::Test {
protected:
    void SetUp() override
    {
        kestrup.start(kAppDir + "/Kestrup", {});
        ASSERT_TRUE(kestrup.waitForStarted());
        QStringList found;
        ASSERT_TRUE(waitUntil(
            [&] {
                if (!windowsNamed("^\\[Pandrel\\]提示$").isEmpty())
                    answerMessageBox("^\\[Pandrel\\]提示$");
                return (found = windowsNamed(kResidentTitle)).size() == 1;
            },
            60000));
        strip = found.first();
    }
    void TearDown() override
    {
        kestrup.terminate();
        if (!kestrup.waitForFinished(5000)) kestrup.kill();
    }

    // The strip's window: a new one each time it goes out of sight or comes back.
    QString currentStrip()
    {
        const QStringList found = windowsNamed(kResidentTitle);
        if (found.size() == 1) strip = found.first();
        return strip;
    }
    bool stripShown()
    {
        const Geometry g = geometryOf(currentStrip());
        return g.width == 58 && g.y < 100;
    }
    // The resident program's open menus: its visible windows besides the strip.
    int kestrupMenus()
    {
        int menus = 0;
        const QString current = currentStrip();
        for (const QString& w :
             searchWindows({"--onlyvisible", "--pid", QString::number(kestrup.processId())})) {
            const Geometry g = geometryOf(w);
            if (w != current && g.width > 60 && g.height > 30) ++menus;
        }
        return menus;
    }

    // Where the icon is on the screen: its own window in an X11 tray; in the
    // panel, the tray plugin's window, which holds this one icon.
    bool findIcon()
    {
        if (!kStatusNotifierTray) {
            const QString icon = trayIconWindow(kestrup.processId());
            if (icon.isEmpty()) return false;
            const Geometry g = geometryOf(icon);
            iconX = center(g.x, g.width);
            iconY = center(g.y, g.height);
            return true;
        }
        const QStringList panels = searchWindows({"--onlyvisible", "--class", "^xfce4-panel$"});
        if (panels.isEmpty()) return false;
        const Geometry panel = geometryOf(panels.first());
        for (const QString& w : searchWindows({"--onlyvisible", "--name", "^wrapper-2.0$"})) {
            const Geometry g = geometryOf(w);
            if (g.y >= panel.y && g.y + g.height <= panel.y + panel.height + 1 && g.width > 4) {
                iconX = center(g.x, g.width);
                iconY = center(g.y, g.height);
                return true;
            }
        }
        return false;
    }
    static QString focusedWindow() { return xdotool({"getwindowfocus"}); }
    void clickIcon(const char* button)
    {
        // The tray takes a click only where it has seen the pointer arrive.
        xdotool({"mousemove", iconX, iconY});
        waitUntil(
            [&] {
                return xdotool({"getmouselocation", "--shell"})
                    .startsWith(QStringLiteral("X=%1\nY=%2\n").arg(iconX, iconY));
            },
            5000);
        xdotool({"click", button});
    }
    // What the strip and the menus look like, for a failure's message.
    std::string stripsAndMenus()
    {
        std::string out;
        for (const QString& w : windowsNamed(kResidentTitle)) {
            const Geometry g = geometryOf(w);
            out += QStringLiteral("%1 at %2,%3 %4x%5; ")
                       .arg(w)
                       .arg(g.x)
                       .arg(g.y)
                       .arg(g.width)
                       .arg(g.height)
                       .toStdString();
        }
        return out + " menus " + std::to_string(kestrupMenus());
    }

    // Closes a menu of the program with Escape; the key is sent again while
    // the menu has not yet taken the keyboard.
    bool escapeMenus()
    {
        for (int i = 0; i < 10 && kestrupMenus() > 0; ++i) {
            xdotool({"key", "Escape"});
            waitUntil([&] { return kestrupMenus() == 0; }, 1000);
        }
        return kestrupMenus() == 0;
    }

    // Chooses the first entry of the open menu, wherever it is drawn, and
    // waits for the strip to change sides.
    bool chooseFirstEntryAndSeeToggle(bool wasShown)
    {
        for (int attempt = 0; attempt < 5; ++attempt) {
            xdotool({"key", "--delay", "100", "Down", "Return"});
            if (waitUntil([&] { return stripShown() != wasShown; }, 2000)) return true;
        }
        return false;
    }

    QProcess kestrup;
    QString strip;
    QString iconX, iconY;
};

// The strip's button opens the file menu with 帮 助 and without the toggle;
// the icon's right click then opens it with the toggle first and without
// 帮 助, from the tray the desktop has, and only once. Left clicks toggle.
TEST_F(Tray, RightClickOpensTheFileMenuAsTheIconShowsIt)
{
    SCOPED_TRACE(kStatusNotifierTray ? "StatusNotifierItem tray (xfce4-panel)"
                                     : "X11 tray (icewm)");
    ASSERT_TRUE(waitUntil([&] { return findIcon(); })) << "no icon in the tray";

    QString menuService, menuPath;
    if (kStatusNotifierTray) {
        QString item;
        ASSERT_TRUE(waitUntil([&] {
            return !(item = announcedItem(kestrup.processId())).isEmpty();
        })) << "the program announced no item to the tray";
        menuService = item.section(QLatin1Char('/'), 0, 0);
        const QVariant menu =
            busProperty(menuService, item.mid(menuService.size()),
                        QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("Menu"));
        menuPath = menu.value<QDBusObjectPath>().path();
        ASSERT_FALSE(menuPath.isEmpty());
        ASSERT_NE(menuPath, "/NO_DBUSMENU") << "the item announces no menu";
    }

    // A left click on the icon shows the strip (or hides it; then again).
    for (int i = 0; i < 2 && !stripShown(); ++i) {
        const bool before = stripShown();
        clickIcon("1");
        ASSERT_TRUE(waitUntil([&] { return stripShown() != before; })) << "left click " << i;
    }
    ASSERT_TRUE(stripShown());

    // The strip's 帮 助 button leaves the file menu without its toggle.
    xdotool({"mousemove", "--window", currentStrip(), "20", "160"});
    xdotool({"mousemove", "--window", currentStrip(), "28", "170", "click", "1"});
    ASSERT_TRUE(waitUntil([&] { return kestrupMenus() == 1; })) << "the button opened no menu";
    ASSERT_TRUE(escapeMenus());
    // The mode another program stored since; the menu's tick still says enhanced.
    reg({"settings", "set", "Options", "Recognition", "classic"});
    if (kStatusNotifierTray) {
        const QList<MenuEntry> before = menuLayout(menuService, menuPath);
        EXPECT_FALSE(entryLabelled(before, "显示/隐藏窗体菜单").visible);
        EXPECT_TRUE(entryLabelled(before, "帮 助").visible);
        EXPECT_EQ(entryLabelled(before, "增强识别").toggleState, 1);
    }

    // The strip out of sight again, and the keyboard elsewhere, as when the
    // user works in another program.
    clickIcon("1");
    ASSERT_TRUE(waitUntil([&] { return !stripShown(); })) << stripsAndMenus();
    const QString root = run(QStringLiteral("xwininfo"), {"-root"})
                             .section(QLatin1String("Window id: "), 1)
                             .section(QLatin1Char(' '), 0, 0);
    xdotool({"windowfocus", "--sync", root});
    ASSERT_NE(focusedWindow(), currentStrip());

    clickIcon("3");
    if (kStatusNotifierTray) {
        // The panel draws the menu; opening it asks the program to set it up.
        QList<MenuEntry> shown;
        EXPECT_TRUE(waitUntil([&] {
            shown = menuLayout(menuService, menuPath);
            return entryLabelled(shown, "帮 助").visible == false &&
                   entryLabelled(shown, "增强识别").toggleState == 0;
        })) << "the tray did not open the announced menu";
        EXPECT_EQ(visibleLabels(shown),
                  (QStringList{"显示/隐藏窗体菜单", "关 于.....", "增强识别", "-", ".....退 出"}));
        EXPECT_EQ(kestrupMenus(), 0) << "the program opened a menu of its own as well";
    } else {
        ASSERT_TRUE(waitUntil([&] { return kestrupMenus() > 0; })) << "no menu from the icon";
        // The program's own handling of the click, not Qt's: the strip is
        // activated where it is, and the menu opens for it.
        EXPECT_TRUE(waitUntil([&] { return focusedWindow() == currentStrip(); }, 5000))
            << "focus " << qPrintable(focusedWindow()) << ", strip " << qPrintable(currentStrip());
    }

    // Its first entry is the toggle: the strip comes back.
    ASSERT_TRUE(chooseFirstEntryAndSeeToggle(false)) << "the first entry is not the toggle";
    // One menu was open, and choosing closed it.
    EXPECT_TRUE(waitUntil([&] { return kestrupMenus() == 0; }, 5000));
}

} // namespace
