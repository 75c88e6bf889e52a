// The three requests from end to end on the real programs, driven as a user
// drives them: pointer and keys through XTest (xdotool), the real browser,
// the real resident program and the real components.
#include "common/SqliteSettingsStore.h"
#include "common/StoreLayout.h"
#include "components/browseraccess/BrowserBus.h"
#include "components/browseraccess/BrowserInterface.h"
#include "platform/Paths.h"
#include "platform/sodium/SodiumDataProtection.h"
#include "platform/x11/X11WindowSystem.h"
#include "support/SessionSupport.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMetaType>
#include <QDeadlineTimer>
#include <QFile>
#include <QPoint>
#include <QProcess>
#include <QThread>
#include <QUrl>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

#include <X11/Xlib.h>

namespace pandrel {
namespace {

const QString kCaption = QStringLiteral("         10");
const QString kPageTitle = QStringLiteral("Trigger page - Microsoft Internet Explorer");

using test::waitUntil;
using test::xdotool;

void keys(const QStringList& names)
{
    for (const QString& k : names)
        xdotool({QStringLiteral("key"), k});
}

QString store(const QString& section, const QString& key)
{
    SodiumDataProtection protection(Paths::protectionKeyFile());
    SqliteSettingsStore s(Paths::settingsStoreFile(), protection);
    return s.value(QString::fromLatin1(kApp), section, key);
}

QString profileValue(int profile, int field)
{
    SodiumDataProtection protection(Paths::protectionKeyFile());
    SqliteSettingsStore s(Paths::settingsStoreFile(), protection);
    return StoreLayout::fieldValue(s, profile, field);
}

// The page's boxes a whole-form fill writes, and the field each one gets:
// "zzlearnme" only once the single-field fill has learned it.
struct Box {
    const char* name;
    int field;
};
const Box kEmail{"email", 11};
const Box kTel{"tel", 12};
const Box kLearned{"zzlearnme", 11};

// Whether some client holds the keyboard, asked with a grab of a window of
// our own that is never mapped: the server answers AlreadyGrabbed when another
// client holds the keyboard and GrabNotViewable otherwise, so the probe itself
// never takes it.
class KeyboardGrabProbe final {
public:
    KeyboardGrabProbe() : m_display(XOpenDisplay(nullptr))
    {
        if (m_display)
            m_window =
                XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, 1, 1, 0, 0, 0);
    }
    ~KeyboardGrabProbe()
    {
        if (!m_display) return;
        XDestroyWindow(m_display, m_window);
        XCloseDisplay(m_display);
    }
    KeyboardGrabProbe(const KeyboardGrabProbe&) = delete;
    KeyboardGrabProbe& operator=(const KeyboardGrabProbe&) = delete;

    bool keyboardHeld()
    {
        return m_display && XGrabKeyboard(m_display, m_window, False, GrabModeAsync, GrabModeAsync,
                                          CurrentTime) == AlreadyGrabbed;
    }

private:
    Display* m_display;
    Window m_window = 0;
};

void setStore(const QString& section, const QString& key, const QString& value)
{
    SodiumDataProtection protection(Paths::protectionKeyFile());
    SqliteSettingsStore s(Paths::settingsStoreFile(), protection);
    s.setValue(QString::fromLatin1(kApp), section, key, value);
}

class TriggerEndToEnd : public ::testing::Test {
protected:
    void TearDown() override
    {
        stopKestrup();
        m_browserProcess.kill();
        m_browserProcess.waitForFinished(10000);
    }

    bool startKestrup()
    {
        m_kestrup.setProgram(QStringLiteral(PANDREL_APPDIR "/Kestrup"));
        m_kestrup.setProcessChannelMode(QProcess::ForwardedChannels);
        m_kestrup.start();
        if (!m_kestrup.waitForStarted(10000)) return false;
        // A first start says where the toolbar buttons are; the user presses Enter.
        if (waitUntil(
                [&] {
                    // Without a tray (xfwm4 alone) the icon's failure box comes too.
                    const WindowId active = m_windows.activeWindow();
                    const QString title = active ? m_windows.windowTitle(active) : QString();
                    if (title == QStringLiteral("[Pandrel]提示") ||
                        title == QStringLiteral("Tolvane"))
                        xdotool({QStringLiteral("key"), QStringLiteral("--window"),
                                 QString::number(active), QStringLiteral("Return")});
                    return m_windows.findWindow(kCaption) != 0 &&
                           !store(QStringLiteral("Uninstall"), QStringLiteral("Key2")).isEmpty();
                },
                60000))
            return true;
        ADD_FAILURE() << "the resident program did not finish its start: "
                      << (m_kestrup.state() == QProcess::NotRunning ? "it ended" : "it runs")
                      << (m_windows.findWindow(kCaption) ? ", its window is there" : ", no window")
                      << "; " << whatIsThere().toStdString();
        return false;
    }

    // Ends whichever resident program runs, the one the trigger started too.
    // Ended, or ended and waiting for its parent to collect it.
    static bool gone(const QString& pid)
    {
        QFile stat(QStringLiteral("/proc/") + pid + QStringLiteral("/stat"));
        if (!stat.open(QIODevice::ReadOnly)) return true;
        const QByteArray line = stat.readAll();
        return line.mid(line.lastIndexOf(')') + 2, 1) == "Z";
    }

    void stopKestrup()
    {
        if (m_kestrup.state() != QProcess::NotRunning) {
            m_kestrup.terminate();
            m_kestrup.waitForFinished(10000);
        }
        if (const WindowId other = m_windows.findWindow(kCaption)) {
            // The program holds its one-instance lock until its process has
            // gone, which is later than its window: a program started before
            // then would end at once.
            const QString pid =
                xdotool({QStringLiteral("getwindowpid"), QString::number(other)}).trimmed();
            xdotool({QStringLiteral("search"), QStringLiteral("--name"),
                     QStringLiteral("^         10$"), QStringLiteral("windowkill")});
            if (!pid.isEmpty()) waitUntil([&] { return gone(pid); }, 10000);
        }
        waitUntil([&] { return m_windows.findWindow(kCaption) == 0; }, 10000);
    }

    bool openPage()
    {
        const QString page =
            QStringLiteral(PANDREL_SOURCE_DIR "/tests/triggers/pages/trigger.html");
        m_browserProcess.setProgram(QStringLiteral(PANDREL_APPDIR "/pandrel-browser"));
        m_browserProcess.setArguments({page});
        m_browserProcess.setProcessChannelMode(QProcess::ForwardedChannels);
        m_browserProcess.start();
        if (!waitUntil([&] { return (m_hwnd = m_windows.findWindow(kPageTitle)) != 0; }, 60000)) {
            ADD_FAILURE() << "the page's window did not appear: " << whatIsThere().toStdString();
            return false;
        }
        const QDBusMessage count = m_bus.call(QStringLiteral("WindowCount"), {});
        for (int i = 0; i < count.arguments().value(0).toInt(); ++i) {
            const uint w =
                m_bus.call(QStringLiteral("WindowAt"), {i}).arguments().value(0).toUInt();
            if (m_bus.call(QStringLiteral("Hwnd"), {w}).arguments().value(0).toUInt() == m_hwnd)
                m_window = w;
        }
        xdotool({QStringLiteral("windowsize"), QString::number(m_hwnd), QStringLiteral("1000"),
                 QStringLiteral("850")});
        xdotool({QStringLiteral("windowmove"), QString::number(m_hwnd), QStringLiteral("0"),
                 QStringLiteral("0")});
        activatePage();
        return m_window != 0 && waitUntil([&] { return !button(QStringLiteral("填表")).isNull(); });
    }

    // The browser process, the owner of the browser's bus name and the
    // titles of the windows on the screen, for a failure to name.
    QString whatIsThere()
    {
        QString out = m_browserProcess.state() == QProcess::NotRunning
                          ? QStringLiteral("the browser ended (exit code %1)")
                                .arg(m_browserProcess.exitCode())
                          : QStringLiteral("the browser runs");
        QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
        out += QStringLiteral("; %1 is owned by pid %2")
                   .arg(BrowserInterface::kService)
                   .arg(bus->servicePid(BrowserInterface::kService).value());
        out += QStringLiteral("; windows:");
        for (WindowId w : m_windows.topLevelWindows())
            out += QStringLiteral(" \"") + m_windows.windowTitle(w) + QLatin1Char('"');
        return out;
    }

    void activatePage()
    {
        m_windows.raiseAndActivate(m_hwnd);
        waitUntil([&] { return m_windows.activeWindow() == m_hwnd; }, 5000);
    }

    // Screen centre of a toolbar button, or a null point.
    QPoint button(const QString& text)
    {
        const QDBusMessage reply = m_bus.call(QStringLiteral("ToolbarButtons"), {m_window});
        const QStringList texts = reply.arguments().value(0).toStringList();
        const QList<int> r = qdbus_cast<QList<int>>(reply.arguments().value(1));
        for (int i = 0; i < texts.size() && 4 * i + 3 < r.size(); ++i)
            if (texts.at(i) == text) {
                m_pageTop = r.at(4 * i + 1) + r.at(4 * i + 3);
                return {r.at(4 * i) + r.at(4 * i + 2) / 2, r.at(4 * i + 1) + r.at(4 * i + 3) / 2};
            }
        return {};
    }

    void click(const QPoint& screen, int buttonNumber = 1)
    {
        xdotool({QStringLiteral("mousemove"), QString::number(screen.x()),
                 QString::number(screen.y())});
        xdotool({QStringLiteral("click"), QString::number(buttonNumber)});
    }

    // A point of the page, given in page pixels, on the screen: the page
    // begins under the toolbar, at the window's left edge.
    QPoint onScreen(int x, int y)
    {
        button(QStringLiteral("填表"));
        const QStringList geometry =
            xdotool({QStringLiteral("getwindowgeometry"), QString::number(m_hwnd)})
                .split(QLatin1Char('\n'));
        const QString position = geometry.value(1).section(QLatin1Char(' '), 3, 3);
        const int left = position.section(QLatin1Char(','), 0, 0).toInt();
        return {left + x, m_pageTop + 12 + y};
    }

    QStringList contextEntries(int x, int y)
    {
        return m_bus.call(QStringLiteral("ContextMenuEntries"), {m_window, x, y})
            .arguments()
            .value(0)
            .toStringList();
    }

    // Right-click at a page point and choose one of the registered entries,
    // which stand last in the menu.
    void chooseContextEntry(int x, int y, const QString& entry)
    {
        const QStringList entries = contextEntries(x, y);
        ASSERT_TRUE(entries.contains(entry)) << entries.join(QLatin1Char(',')).toStdString();
        ASSERT_TRUE(
            opensMenu(QStringLiteral("pandrel-browser"), [&] { click(onScreen(x, y), 3); }));
        QStringList names;
        for (qsizetype i = entries.size() - entries.indexOf(entry); i > 0; --i)
            names << QStringLiteral("Up");
        names << QStringLiteral("Return");
        keysForMenu(QStringLiteral("pandrel-browser"), names,
                    visible(QStringLiteral("pandrel-browser")));
    }

    // Visible windows of a program; a menu that opens adds one.
    int visible(const QString& cls) { return test::visibleWindows(cls); }

    // Runs action and waits for a menu of the program to open.
    template <class F> bool opensMenu(const QString& cls, F action, int ms = 20000)
    {
        const int before = visible(cls);
        action();
        return waitUntil([&] { return visible(cls) > before; }, ms);
    }

    template <class F> bool opensResidentMenu(F action, int ms = 20000)
    {
        return opensMenu(QStringLiteral("Kestrup"), action, ms);
    }

    QString value(const QString& name)
    {
        const QString doc =
            m_bus.call(QStringLiteral("Document"), {m_window}).arguments().value(0).toString();
        const QDBusMessage info = m_bus.call(QStringLiteral("AllInfo"), {m_window, doc});
        const QStringList names = info.arguments().value(1).toStringList();
        const int index = int(names.indexOf(name));
        if (index < 0) return QStringLiteral("<missing>");
        const int element = m_bus.call(QStringLiteral("AllItem"), {m_window, doc, index})
                                .arguments()
                                .value(0)
                                .toInt();
        return m_bus
            .call(QStringLiteral("ElementProperty"),
                  {m_window, doc, element, QStringLiteral("value")})
            .arguments()
            .value(0)
            .toString();
    }

    void clear(const QString& name)
    {
        const QString doc =
            m_bus.call(QStringLiteral("Document"), {m_window}).arguments().value(0).toString();
        const QStringList names = m_bus.call(QStringLiteral("AllInfo"), {m_window, doc})
                                      .arguments()
                                      .value(1)
                                      .toStringList();
        const int element =
            m_bus.call(QStringLiteral("AllItem"), {m_window, doc, int(names.indexOf(name))})
                .arguments()
                .value(0)
                .toInt();
        m_bus.call(QStringLiteral("SetElementValue"), {m_window, doc, element, QString()});
    }

    // Puts the pointer beside the browser window, above the task bar: off
    // every menu the tests open, so no entry is current by hover. Each call
    // lands on another point, so the menu sees the pointer move.
    void parkPointer()
    {
        const QStringList size =
            xdotool({QStringLiteral("getdisplaygeometry")}).split(QLatin1Char(' '));
        const int x = size.value(0).toInt() - 100 + (m_parked++ % 2) * 10;
        xdotool({QStringLiteral("mousemove"), QString::number(x),
                 QString::number(size.value(1).toInt() / 2)});
    }

    // Keys for a menu that has just opened. A popup takes the keyboard a
    // moment after it shows; keys sent before would land in the window below,
    // so they wait until some client holds the keyboard, and keys that find
    // the menu still open are sent again.
    void keysForMenu(const QString& cls, const QStringList& names, int open)
    {
        for (int attempt = 0; attempt < 3; ++attempt) {
            parkPointer();
            waitUntil([&] { return m_grab.keyboardHeld(); }, 5000);
            keys(names);
            if (waitUntil([&] { return visible(cls) < open; }, 3000)) return;
        }
    }

    // The profile the whole-form fills choose: the last entry of the profile
    // menu (the editor entry stands first, the two sample profiles last).
    static constexpr int kChosenProfile = 2;

    // Opens the profile menu with open and chooses kChosenProfile. A menu
    // that has just opened has no current entry and the pointer waits off
    // it, so Up makes the last entry current and Return chooses it. Should
    // the menu miss a key, it is closed and opened afresh rather than sent
    // more keys, so a lost key never shifts the choice to another entry.
    template <class F>::testing::AssertionResult chooseProfile(F open)
    {
        const QString cls = QStringLiteral("Kestrup");
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (!opensResidentMenu(open))
                return ::testing::AssertionFailure() << "the profile menu did not appear";
            const int shown = visible(cls);
            parkPointer();
            waitUntil([&] { return m_grab.keyboardHeld(); }, 5000);
            keys({QStringLiteral("Up"), QStringLiteral("Return")});
            if (waitUntil([&] { return visible(cls) < shown; }, 3000))
                return ::testing::AssertionSuccess();
            keysForMenu(cls, {QStringLiteral("Escape")}, shown);
            activatePage();
        }
        return ::testing::AssertionFailure() << "the profile menu took no choice";
    }

    // Empties the boxes a fill writes, so what they show next is its doing.
    void clearBoxes()
    {
        for (const Box& box : {kEmail, kTel, kLearned})
            clear(QLatin1String(box.name));
    }

    // Waits until the boxes hold the profile's values from the store and
    // "Flag" names it; says what the page shows otherwise.
    ::testing::AssertionResult pageHolds(int profile, std::initializer_list<Box> boxes)
    {
        const auto holds = [&] {
            for (const Box& box : boxes)
                if (value(QLatin1String(box.name)) != profileValue(profile, box.field))
                    return false;
            return true;
        };
        if (!waitUntil(holds)) {
            ::testing::AssertionResult failure = ::testing::AssertionFailure();
            for (const Box& box : boxes)
                failure << box.name << " shows \"" << value(QLatin1String(box.name)).toStdString()
                        << "\", profile " << profile << " has \""
                        << profileValue(profile, box.field).toStdString() << "\"; ";
            return failure;
        }
        const QString flag = store(StoreLayout::webInfo(), StoreLayout::flag());
        if (flag != QString::number(profile))
            return ::testing::AssertionFailure() << "Flag is " << flag.toStdString();
        return ::testing::AssertionSuccess();
    }

    X11WindowSystem m_windows;
    KeyboardGrabProbe m_grab;
    BrowserBus m_bus{QDBusConnection::sessionBus()};
    QProcess m_kestrup;
    QProcess m_browserProcess;
    WindowId m_hwnd = 0;
    uint m_window = 0;
    int m_pageTop = 0;
    int m_parked = 0;
};

TEST_F(TriggerEndToEnd, WholeFormFillFromToolbarAndContextMenu)
{
    ASSERT_TRUE(startKestrup());
    ASSERT_TRUE(openPage());
    // The other sample profile has another e-mail address, so the page tells
    // which of the two was filled in.
    ASSERT_FALSE(profileValue(kChosenProfile, kEmail.field).isEmpty());
    ASSERT_NE(profileValue(1, kEmail.field), profileValue(kChosenProfile, kEmail.field));
    // The first menu a freshly started program shows takes the keyboard
    // slowly; open and close it once, so the keys below are not raced.
    ASSERT_TRUE(opensResidentMenu([&] { click(button(QStringLiteral("填表"))); }));
    keysForMenu(QStringLiteral("Kestrup"), {QStringLiteral("Escape")},
                visible(QStringLiteral("Kestrup")));
    activatePage();

    ASSERT_TRUE(chooseProfile([&] { click(button(QStringLiteral("填表"))); }));
    EXPECT_TRUE(pageHolds(kChosenProfile, {kEmail, kTel}));

    clearBoxes();
    activatePage();
    ASSERT_TRUE(
        chooseProfile([&] { chooseContextEntry(300, 450, QStringLiteral("[Pandrel]填表")); }));
    EXPECT_TRUE(pageHolds(kChosenProfile, {kEmail, kTel}));

    const int shown = visible(QStringLiteral("Kestrup"));
    EXPECT_TRUE(opensResidentMenu([&] { click(button(QStringLiteral("选项"))); }))
        << "the options menu appears";
    keys({QStringLiteral("Escape")});
    EXPECT_TRUE(waitUntil([&] { return visible(QStringLiteral("Kestrup")) == shown; }));
}

// Every press of the toolbar button pops the menu, not most of them: with an
// input method switched on, the token must still arrive as typed each time.
TEST_F(TriggerEndToEnd, EveryToolbarPressPopsTheProfileMenu)
{
    ASSERT_TRUE(startKestrup());
    ASSERT_TRUE(openPage());
    int popped = 0;
    for (int i = 0; i < 10; ++i) {
        activatePage();
        const int before = visible(QStringLiteral("Kestrup"));
        if (!opensResidentMenu([&] { click(button(QStringLiteral("填表"))); }, 10000)) continue;
        ++popped;
        keysForMenu(QStringLiteral("Kestrup"), {QStringLiteral("Escape")},
                    visible(QStringLiteral("Kestrup")));
        waitUntil([&] { return visible(QStringLiteral("Kestrup")) <= before; }, 5000);
    }
    EXPECT_EQ(popped, 10);

    activatePage();
    ASSERT_TRUE(chooseProfile([&] { click(button(QStringLiteral("填表"))); }));
    EXPECT_TRUE(pageHolds(kChosenProfile, {kEmail, kTel}));
}

TEST_F(TriggerEndToEnd, SingleFieldFillLearnsTheBox)
{
    ASSERT_TRUE(startKestrup());
    ASSERT_TRUE(openPage());
    // The single-field fill takes the value from the profile "Flag" names.
    const QString flag = store(StoreLayout::webInfo(), StoreLayout::flag());
    const QString email = profileValue(flag.toInt(), kEmail.field);
    ASSERT_FALSE(email.isEmpty()) << "Flag is " << flag.toStdString();

    // In a text box only the single-field entry is offered.
    EXPECT_EQ(contextEntries(300, 80), QStringList{QStringLiteral("[Pandrel]功能扩展")});
    ASSERT_TRUE(opensResidentMenu([&] {
        chooseContextEntry(300, 80, QStringLiteral("[Pandrel]功能扩展"));
    })) << "the field menu appears";
    QStringList eleventh;
    for (int i = 0; i < 11; ++i)
        eleventh << QStringLiteral("Down");
    keysForMenu(QStringLiteral("Kestrup"), eleventh << QStringLiteral("Return"),
                visible(QStringLiteral("Kestrup")));
    EXPECT_TRUE(waitUntil([&] { return value(QStringLiteral("zzlearnme")) == email; }))
        << value(QStringLiteral("zzlearnme")).toStdString();
    // The name is learned right after the value is written.
    EXPECT_TRUE(waitUntil(
        [&] {
            return store(QStringLiteral("Tag"), QStringLiteral("11"))
                .contains(QStringLiteral("|zzlearnme|"));
        },
        10000));

    // The learned name now makes the whole-form fill put the e-mail there.
    clearBoxes();
    ASSERT_TRUE(chooseProfile([&] { click(button(QStringLiteral("填表"))); }));
    EXPECT_TRUE(pageHolds(kChosenProfile, {kLearned, kEmail, kTel}));
}

TEST_F(TriggerEndToEnd, ResidentProgramStartedByTheToolbarButton)
{
    // A first start records Mypath, then the program is ended.
    ASSERT_TRUE(startKestrup());
    const WindowId first = m_windows.findWindow(kCaption);
    stopKestrup();
    ASSERT_TRUE(openPage());

    // The new program shows its window, its tray icon and then the menu.
    const int before = visible(QStringLiteral("Kestrup"));
    click(button(QStringLiteral("填表")));
    EXPECT_TRUE(waitUntil([&] { return m_windows.findWindow(kCaption) != 0; }, 30000));
    EXPECT_NE(m_windows.findWindow(kCaption), first);
    EXPECT_TRUE(waitUntil([&] { return visible(QStringLiteral("Kestrup")) >= before + 3; }, 30000))
        << "its profile menu appears";
    keys({QStringLiteral("Escape")});
}

TEST_F(TriggerEndToEnd, MypathPointingNowhereTypesNothingIntoThePage)
{
    ASSERT_TRUE(startKestrup());
    stopKestrup();
    setStore(QStringLiteral("WebInfo"), QStringLiteral("Mypath"),
             QStringLiteral("/nonexistent/pandrel"));
    ASSERT_TRUE(openPage());
    click(onScreen(300, 200)); // the e-mail box has the focus

    click(button(QStringLiteral("填表")));
    EXPECT_FALSE(waitUntil([&] { return m_windows.findWindow(kCaption) != 0; }, 3000));

    // Keys typed now reach the box after anything the trigger typed.
    click(onScreen(300, 200));
    xdotool({QStringLiteral("type"), QStringLiteral("#")});
    ASSERT_TRUE(waitUntil([&] { return !value(QStringLiteral("email")).isEmpty(); }));
    EXPECT_EQ(value(QStringLiteral("email")), QStringLiteral("#"));
}

TEST_F(TriggerEndToEnd, ResidentBehindOrMinimisedIsRaisedNotMoved)
{
    ASSERT_TRUE(startKestrup());
    ASSERT_TRUE(openPage());
    const WindowId resident = m_windows.findWindow(kCaption);
    const QString before =
        xdotool({QStringLiteral("getwindowgeometry"), QString::number(resident)});
    for (const bool minimise : {false, true}) {
        SCOPED_TRACE(minimise ? "minimised" : "behind the browser");
        if (minimise) {
            xdotool({QStringLiteral("windowminimize"), QString::number(resident)});
            // The window manager may keep an always-on-top strip from being
            // minimised; the stand-in receiver test covers that case then.
            waitUntil([&] { return m_windows.isMinimised(resident); }, 5000);
        }
        activatePage();

        EXPECT_TRUE(opensResidentMenu([&] { click(button(QStringLiteral("填表"))); }))
            << "the profile menu appears";
        EXPECT_FALSE(m_windows.isMinimised(resident));
        EXPECT_EQ(xdotool({QStringLiteral("getwindowgeometry"), QString::number(resident)}),
                  before);
        keysForMenu(QStringLiteral("Kestrup"), {QStringLiteral("Escape")},
                    visible(QStringLiteral("Kestrup")));
    }
}

} // namespace
} // namespace pandrel
