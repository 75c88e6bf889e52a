#include "platform/x11/XTestKeyboard.h"
#include "fakes/FakeWindowSystem.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>
#include <future>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

#include <X11/Xlib.h>

namespace pandrel {
namespace {

using test::FakeWindowSystem;

std::vector<KeySym> keymapSnapshot()
{
    Display* dpy = XOpenDisplay(nullptr);
    int minCode = 0, maxCode = 0, perCode = 0;
    XDisplayKeycodes(dpy, &minCode, &maxCode);
    KeySym* syms = XGetKeyboardMapping(dpy, KeyCode(minCode), maxCode - minCode + 1, &perCode);
    std::vector<KeySym> copy(syms, syms + (maxCode - minCode + 1) * perCode);
    XFree(syms);
    XCloseDisplay(dpy);
    return copy;
}

// A real text box on the session's display; the keyboard types into it from
// another thread while this one keeps the box's event loop running.
class XTestKeyboardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_box.setWindowTitle(QStringLiteral("typing target"));
        m_box.show();
        m_box.activateWindow();
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &m_box; }, 5000));
        m_target = WindowId(m_box.winId());
        m_windows.addFront(m_target, m_box.windowTitle());
        m_windows.addBack(0x7000001, QStringLiteral("another window"));
    }

    bool typeFromOtherThread(const QString& text)
    {
        XTestKeyboard keyboard(m_windows);
        auto done =
            std::async(std::launch::async, [&] { return keyboard.typeText(text, m_target); });
        const bool finished = QTest::qWaitFor(
            [&] { return done.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
            20000);
        EXPECT_TRUE(finished);
        return done.get();
    }

    QLineEdit m_box;
    FakeWindowSystem m_windows;
    WindowId m_target = 0;
};

TEST_F(XTestKeyboardTest, TypesEachCharacterAsItself)
{
    const QString texts[] = {
        QStringLiteral("|[]|"),
        QStringLiteral("|aa|"),
        QStringLiteral("|:|"),
        // Characters a US keymap lacks go through a borrowed keycode.
        QStringLiteral("Zé填表|"),
    };
    const std::vector<KeySym> before = keymapSnapshot();
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        m_box.clear();
        m_windows.raiseAndActivate(m_target);

        EXPECT_TRUE(typeFromOtherThread(text));
        // The keyboard returns once the box's program has read the keys.
        EXPECT_TRUE(QTest::qWaitFor([&] { return m_box.text() == text; }, 5000))
            << m_box.text().toStdString();
    }
    EXPECT_EQ(keymapSnapshot(), before) << "borrowed keycodes are given back";
}

// Enter in a message box closes it: the closed window never answers, but the
// key was plainly handled.
TEST_F(XTestKeyboardTest, AKeyThatClosesTheWindowCountsAsHandled)
{
    QObject::connect(&m_box, &QLineEdit::returnPressed, &m_box, &QWidget::hide);
    m_windows.raiseAndActivate(m_target);
    QElapsedTimer took;
    took.start();

    EXPECT_TRUE(typeFromOtherThread(QStringLiteral("\n")));
    EXPECT_FALSE(m_box.isVisible());
    EXPECT_LT(took.elapsed(), XTestKeyboard::kHandledTimeoutMs) << "no wait for an answer";
}

TEST_F(XTestKeyboardTest, TypesNothingWhenTheTargetIsNotActive)
{
    m_windows.raiseAndActivate(0x7000001);

    EXPECT_FALSE(typeFromOtherThread(QStringLiteral("|[]|")));
    // A key typed afterwards arrives after anything the refused call sent.
    m_windows.raiseAndActivate(m_target);
    EXPECT_TRUE(typeFromOtherThread(QStringLiteral("x")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_box.text().endsWith(QLatin1Char('x')); }, 5000));
    EXPECT_EQ(m_box.text(), QStringLiteral("x"));
}

} // namespace
} // namespace pandrel
