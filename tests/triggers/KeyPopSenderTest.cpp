/*
 * Checks what KeyPopSender does to the windows, the keyboard and the program starter, with
 * in-memory fakes in place of a desktop. Most tests build a SenderRig, arrange its windows and
 * settings, call send once and then read what the fakes recorded. Time there is a counter that the
 * sender's sleep callback advances, so long waits pass at once and a test can change the windows
 * at a chosen moment; one test uses the sender's own waiting instead. Hooks and settings must be
 * in place before send, which runs the whole sequence before it returns.
 */
#include "keypop/KeyPopSender.h"
#include "fakes/FakeKeyboard.h"
#include "fakes/FakeSettingsStore.h"
#include "fakes/FakeShell.h"
#include "fakes/FakeWindowSystem.h"

#include <gtest/gtest.h>

#include <QTimer>
#include <functional>

namespace pandrel {
namespace {

using test::FakeKeyboard;
using test::FakeSettingsStore;
using test::FakeShell;
using test::FakeWindowSystem;

// The leading spaces are part of the caption: titles with one space fewer, one space more or a
// trailing space are the near misses below and must not match.
const QString kCaption = QStringLiteral("         10");
constexpr WindowId kResident = 0x1400007;
constexpr WindowId kBrowser = 0x2200003;

// One sender with fakes of everything it touches; the sleeps only advance a
// counter, and a test may act at chosen moments of that time. With realWaits
// the sender waits its own way instead.
struct SenderRig {
    FakeWindowSystem windows;
    // Built on windows, which must stay declared above it: members are initialised in declaration
    // order.
    FakeKeyboard keyboard{windows};
    FakeShell shell;
    FakeSettingsStore settings;
    int slept = 0;
    // -1 until the first key, then the value slept had at that key.
    int sleptBeforeTyping = -1;
    std::function<void(int now)> onSleep;
    bool realWaits = false;

    SenderRig()
    {
        windows.addFront(kBrowser, QStringLiteral("Page - Microsoft Internet Explorer"));
        windows.raiseAndActivate(kBrowser);
        // Drops the raise made by the set-up itself, so a test can compare calls with exactly what
        // the sender did.
        windows.calls.clear();
    }

    bool send(const QString& token)
    {
        Services s;
        s.windows = &windows;
        s.keyboard = &keyboard;
        s.shell = &shell;
        s.settings = &settings;
        // Wraps the hook a test has set instead of replacing it. inner is a copy taken before the
        // assignment, so the wrapper does not call itself.
        keyboard.afterKey = [this, inner = keyboard.afterKey](QChar c) {
            if (sleptBeforeTyping < 0) sleptBeforeTyping = slept;
            if (inner) inner(c);
        };
        // The counter moves before the hook runs, so onSleep gets the total including this sleep:
        // two sleeps of 50 pass it 50 and then 100.
        KeyPopSender::SleepFn counted = [this](int ms) {
            slept += ms;
            if (onSleep) onSleep(slept);
        };
        // With realWaits the counting function is not handed over, so slept stays 0 and onSleep
        // does not run; such a test must show its window by another route.
        KeyPopSender sender(s, realWaits ? KeyPopSender::SleepFn() : counted);
        return sender.send(token);
    }
};

TEST(KeyPopSender, RunningResidentIsRaisedAndGetsTheToken)
{
    struct Case {
        const char* name;
        bool minimised;
        QStringList expectedCalls;
    };
    const QString raise = QStringLiteral("raiseAndActivate %1").arg(kResident);
    const QString restore = QStringLiteral("restore %1").arg(kResident);
    const Case cases[] = {
        {"behind the browser", false, {raise}},
        {"minimised", true, {restore, raise}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SenderRig rig;
        rig.windows.addBack(kResident, kCaption);
        rig.windows.find(kResident)->minimised = c.minimised;

        EXPECT_TRUE(rig.send(QStringLiteral("|[]|")));

        EXPECT_EQ(rig.keyboard.typed, QStringLiteral("|[]|"));
        // The lists are compared whole, so an extra call fails, and so does a raise that comes
        // before the restore.
        EXPECT_EQ(rig.windows.calls, c.expectedCalls);
        EXPECT_FALSE(rig.windows.find(kResident)->minimised);
        EXPECT_TRUE(rig.shell.started.empty());
        EXPECT_EQ(rig.settings.reads, 0) << "Mypath is read only when the window is absent";
        // Fails both when typing began without any sleep (0) and when no key was noted (-1).
        EXPECT_GE(rig.sleptBeforeTyping, 1);
    }
}

TEST(KeyPopSender, StartsResidentFromMypathAndWaitsForItsWindow)
{
    SenderRig rig;
    rig.settings.set(QStringLiteral("WebInfo"), QStringLiteral("Mypath"),
                     QStringLiteral("/opt/pandrel dir"));
    // The new instance takes well over the old fixed 100 ms to show itself.
    rig.onSleep = [&](int now) {
        // Adds the window at the first sleep that brings the total to 1200 or more; the find check
        // keeps later sleeps from adding it again.
        if (now >= 1200 && !rig.windows.find(kResident)) {
            rig.windows.addFront(kResident, kCaption);
            rig.windows.find(kResident)->minimised = true;
        }
    };

    EXPECT_TRUE(rig.send(QStringLiteral("|aa|")));

    ASSERT_EQ(rig.shell.started.size(), 1u);
    // The program's path is the stored folder, a slash and the program name. The space in the
    // folder must not split it, hence the check that there are no arguments.
    EXPECT_EQ(rig.shell.started[0].path, QStringLiteral("/opt/pandrel dir/Kestrup"));
    EXPECT_EQ(rig.shell.started[0].workingDir, QStringLiteral("/opt/pandrel dir"));
    EXPECT_TRUE(rig.shell.started[0].args.isEmpty());
    EXPECT_EQ(rig.keyboard.typed, QStringLiteral("|aa|"));
    // The window appears at 1200 at the earliest, and at least 1 ms more must pass before the
    // first key: 1200 + 1 = 1201.
    EXPECT_GE(rig.sleptBeforeTyping, 1201);
    EXPECT_EQ(rig.windows.activeWindow(), kResident);
}

// The browser releases a trigger on its GUI thread: while the sender waits
// for the resident window, that thread's events go on being handled (here the
// one that shows the window), and the outcome still reaches the caller.
TEST(KeyPopSender, WaitingForTheResidentWindowKeepsHandlingEvents)
{
    SenderRig rig;
    rig.realWaits = true;
    rig.settings.set(QStringLiteral("WebInfo"), QStringLiteral("Mypath"),
                     QStringLiteral("/opt/pandrel"));
    // Adding the window from a zero timer, not directly in the hook, is the point of the test: the
    // timer fires only if events are handled while send is still waiting.
    rig.shell.onStart = [&](const QString&) {
        QTimer::singleShot(0, [&] { rig.windows.addFront(kResident, kCaption); });
    };

    EXPECT_TRUE(rig.send(QStringLiteral("|[]|")));

    EXPECT_EQ(rig.keyboard.typed, QStringLiteral("|[]|"));
    EXPECT_EQ(rig.windows.activeWindow(), kResident);
}

// Whenever the resident window is not there to receive it, the token must
// not end up in the user's page.
TEST(KeyPopSender, NothingIsTypedWithoutTheResidentWindow)
{
    struct Case {
        const char* name;
        QString mypath;
        bool startSucceeds;
        QStringList lookalikes;
        size_t expectedStarts;
    };
    // An empty Mypath gives no start at all; a folder gives exactly one, even when the start fails
    // or no window follows.
    const Case cases[] = {
        {"Mypath empty", QString(), true, {}, 0},
        {"start fails", QStringLiteral("/nowhere"), false, {}, 1},
        {"started but never shows its window", QStringLiteral("/opt/pandrel"), true, {}, 1},
        {"only near-miss captions",
         QString(),
         true,
         {QStringLiteral("10"), QStringLiteral("        10"), QStringLiteral("          10"),
          QStringLiteral("         10 ")},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SenderRig rig;
        rig.settings.set(QStringLiteral("WebInfo"), QStringLiteral("Mypath"), c.mypath);
        rig.shell.startSucceeds = c.startSucceeds;
        // The ids run from 0x3000001 upwards, so no lookalike shares an id with kResident or
        // kBrowser.
        WindowId id = 0x3000000;
        for (const QString& title : c.lookalikes)
            rig.windows.addFront(++id, title);

        EXPECT_FALSE(rig.send(QStringLiteral("|:|")));

        EXPECT_TRUE(rig.keyboard.typed.isEmpty());
        EXPECT_EQ(rig.keyboard.calls, 0);
        EXPECT_EQ(rig.shell.started.size(), c.expectedStarts);
        EXPECT_EQ(rig.windows.activeWindow(), kBrowser);
        EXPECT_LE(rig.slept, KeyPopSender::kStartTimeoutMs) << "the wait is bounded";
    }
}

TEST(KeyPopSender, StopsWhenTheResidentWindowIsNotActive)
{
    SenderRig rig;
    rig.windows.addBack(kResident, kCaption);

    // Another window takes the focus after the second character.
    rig.keyboard.afterKey = [&](QChar) {
        // Two of the four characters are out when the focus moves, so "|[" is typed and "]|" must
        // be held back.
        if (rig.keyboard.typed.size() == 2) rig.windows.raiseAndActivate(kBrowser);
    };
    EXPECT_FALSE(rig.send(QStringLiteral("|[]|")));
    EXPECT_EQ(rig.keyboard.typed, QStringLiteral("|["));
}

TEST(KeyPopSender, GivesUpWhenTheWindowNeverBecomesActive)
{
    SenderRig rig;
    rig.windows.addBack(kResident, kCaption);
    // A window manager that keeps the focus on the browser.
    rig.onSleep = [&](int) { rig.windows.raiseAndActivate(kBrowser); };

    EXPECT_FALSE(rig.send(QStringLiteral("|[]|")));
    EXPECT_EQ(rig.keyboard.calls, 0);
    // Allows one poll step beyond the limit, for a last sleep that begins just before the time is
    // up.
    EXPECT_LE(rig.slept, KeyPopSender::kActivateTimeoutMs + KeyPopSender::kPollMs);
}

TEST(KeyPopSender, MissingServicesTypeNothing)
{
    FakeWindowSystem windows;
    // The resident window is present, so its absence cannot be what makes send refuse.
    windows.addFront(kResident, kCaption);
    FakeKeyboard keyboard(windows);
    Services noKeyboard;
    noKeyboard.windows = &windows;
    Services noWindows;
    noWindows.keyboard = &keyboard;
    // One set lacks the keyboard, one the windows and the last one both; send must return false
    // for each without using a null pointer.
    for (const Services& s : {noKeyboard, noWindows, Services{}}) {
        EXPECT_FALSE(KeyPopSender(s, [](int) {}).send(QStringLiteral("|[]|")));
    }
    EXPECT_TRUE(keyboard.typed.isEmpty());
}

} // namespace
} // namespace pandrel
