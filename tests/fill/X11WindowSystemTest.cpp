/*
 * Tests the X11 window system on a real display: each test shows two Qt widgets, acts on them and
 * reads back titles, stacking order, activation and window states. The X server and the window
 * manager carry out requests later, so results are polled with waitFor, which keeps Qt's events
 * running meanwhile. Tests of minimising and of the above layer skip themselves when no window
 * manager runs.
 */
#include "platform/x11/X11WindowSystem.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

// Xlib's macros clash with test framework names; it comes last.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#undef None
#undef Bool
#undef Status

namespace pandrel {
namespace {

// QApplication keeps references to argc and argv, so these are static like the instance itself.
// The first call makes the one application, and later calls return it.
QApplication& app()
{
    static int argc = 1;
    static char name[] = "fill_x11_test";
    static char* argv[] = {name, nullptr};
    static QApplication instance(argc, argv);
    return instance;
}

// Tests the condition before the deadline, so one that already holds succeeds without running any
// events. A false result means that the time ran out.
bool waitFor(const std::function<bool()>& condition, int ms = 5000)
{
    QDeadlineTimer deadline(ms);
    while (!condition()) {
        if (deadline.hasExpired()) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// A lower position is nearer the front; -1 means that the window is not in the list.
int position(const std::vector<WindowId>& windows, WindowId w)
{
    auto it = std::find(windows.begin(), windows.end(), w);
    return it == windows.end() ? -1 : int(it - windows.begin());
}

// Reads the state over a connection of its own, so the answer comes from the X server and not from
// the class under test. A window without the property counts as not above.
bool hasAboveState(WindowId w)
{
    Display* dpy = XOpenDisplay(nullptr);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    bool above = false;
    if (XGetWindowProperty(dpy, w, XInternAtom(dpy, "_NET_WM_STATE", False), 0, 64, False, XA_ATOM,
                           &type, &format, &count, &after, &data) == Success &&
        data) {
        // Xlib returns 32-bit property items as an array of long, even where long has 64 bits, so
        // the data must be read as unsigned long.
        const auto* atoms = reinterpret_cast<const unsigned long*>(data);
        const Atom want = XInternAtom(dpy, "_NET_WM_STATE_ABOVE", False);
        above = std::find(atoms, atoms + count, want) != atoms + count;
    }
    if (data) XFree(data);
    XCloseDisplay(dpy);
    return above;
}

class X11WindowSystemTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The application object must exist before the first QWidget is made.
        app();
        ASSERT_TRUE(m_windows.hasDisplay());
        m_a = makeWindow(QStringLiteral("注册 - Microsoft Internet Explorer"), 40);
        m_b = makeWindow(QStringLiteral("Second window"), 140);
    }
    std::unique_ptr<QWidget> makeWindow(const QString& title, int x)
    {
        auto w = std::make_unique<QWidget>();
        w->setWindowTitle(title);
        w->setGeometry(x, 60, 300, 200);
        w->show();
        const WindowId id = WindowId(w->winId());
        // Waits until the window is listed, so a test starts with both windows known to the
        // display.
        EXPECT_TRUE(waitFor([&] { return position(m_windows.topLevelWindows(), id) >= 0; }))
            << title.toStdString();
        return w;
    }
    WindowId id(const std::unique_ptr<QWidget>& w) const { return WindowId(w->winId()); }

    X11WindowSystem m_windows;
    std::unique_ptr<QWidget> m_a, m_b;
};

TEST_F(X11WindowSystemTest, TitlesInUtf8AndFindByExactTitle)
{
    EXPECT_EQ(m_windows.windowTitle(id(m_a)), QStringLiteral("注册 - Microsoft Internet Explorer"));
    EXPECT_EQ(m_windows.findWindow(QStringLiteral("Second window")), id(m_b));
    // A part of a title does not match and gives 0, the value for no window.
    EXPECT_EQ(m_windows.findWindow(QStringLiteral("Second")), 0u);
    EXPECT_EQ(m_windows.windowTitle(0x7ffffff), QString()); // no such window: no crash
}

TEST_F(X11WindowSystemTest, RaiseAndActivateBringsAWindowToTheFront)
{
    // Going from a to b and back to a makes the last two rounds raise a window that was behind the
    // other.
    for (const auto* w : {&m_a, &m_b, &m_a}) {
        const WindowId target = id(*w);
        m_windows.raiseAndActivate(target);
        EXPECT_TRUE(waitFor([&] { return m_windows.topLevelWindows().front() == target; }));
        const WindowId other = target == id(m_a) ? id(m_b) : id(m_a);
        const auto order = m_windows.topLevelWindows();
        EXPECT_LT(position(order, target), position(order, other));
        // Activation is waited for separately, because it may arrive later than the new stacking
        // order.
        EXPECT_TRUE(waitFor([&] { return m_windows.activeWindow() == target; }));
    }
}

TEST_F(X11WindowSystemTest, MinimiseAndRestore)
{
    if (!m_windows.windowManagerRuns()) GTEST_SKIP() << "minimising needs a window manager";
    m_a->showMinimized();
    EXPECT_TRUE(waitFor([&] { return m_windows.isMinimised(id(m_a)); }));
    EXPECT_FALSE(m_windows.isMinimised(id(m_b)));
    m_windows.restore(id(m_a));
    EXPECT_TRUE(waitFor([&] { return !m_windows.isMinimised(id(m_a)); }));
}

TEST_F(X11WindowSystemTest, TopmostSetsTheAboveState)
{
    if (!m_windows.windowManagerRuns()) GTEST_SKIP() << "the above layer needs a window manager";
    m_windows.setTopmost(id(m_b));
    EXPECT_TRUE(waitFor([&] { return hasAboveState(id(m_b)); }));
    // Activating a must not lift it over b, so the active window and the front window differ here.
    m_windows.raiseAndActivate(id(m_a));
    EXPECT_TRUE(waitFor([&] { return m_windows.activeWindow() == id(m_a); }));
    // The topmost window stays in front of the active one.
    const auto order = m_windows.topLevelWindows();
    EXPECT_LT(position(order, id(m_b)), position(order, id(m_a)));
}

TEST_F(X11WindowSystemTest, HiddenWindowIsStillFoundByTitle)
{
    const WindowId b = id(m_b);
    m_b->hide();
    // Without a window manager this wait ends at once, whatever the list holds.
    EXPECT_TRUE(waitFor([&] {
        return position(m_windows.topLevelWindows(), b) < 0 || !m_windows.windowManagerRuns();
    }));
    EXPECT_EQ(m_windows.findWindow(QStringLiteral("Second window")), b);
}

} // namespace
} // namespace pandrel
