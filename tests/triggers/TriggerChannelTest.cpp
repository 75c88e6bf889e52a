// The sender's whole sequence on a real display: the X11 window system, the
// XTest keyboard and the program starter, against stand-in receiver windows
// running as separate programs.
#include "fakes/FakeSettingsStore.h"
#include "keypop/KeyPopSender.h"
#include "platform/shell/PosixShell.h"
#include "platform/x11/X11WindowSystem.h"
#include "platform/x11/XTestKeyboard.h"
#include "support/SessionSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

namespace pandrel {
namespace {

// Must equal the title TokenReceiver.cpp falls back to: the receiver started through Mypath is
// given no RECEIVER_TITLE and shows that default.
const QString kCaption = QStringLiteral("         10");
const QString kPageTitle = QStringLiteral("Page - Microsoft Internet Explorer");
// The build supplies the folder as a string literal, which the compiler joins with the program
// name; the receiver must have been built there.
const QString kReceiver = QStringLiteral(PANDREL_TEST_BINDIR "/triggers_token_receiver");

using test::waitUntil;

// One receiver program and what it has reported so far.
class Receiver {
public:
    // Starts the program at once. The environment begins as a copy of this process's own, so the
    // receiver finds the same display, and also any RECEIVER_ variable set here at that moment.
    explicit Receiver(const QString& title, bool minimised = false)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("RECEIVER_TITLE"), title);
        if (minimised) env.insert(QStringLiteral("RECEIVER_MINIMISED"), QStringLiteral("1"));
        m_process.setProcessEnvironment(env);
        m_process.start(kReceiver, {});
    }
    ~Receiver()
    {
        // The wait after the kill lets the process end before its QProcess is destroyed.
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    // The receiver prints this right after asking for its window to be shown, so the window
    // manager may not have handled it yet; callers still wait for the window itself.
    bool waitShown() { return waitFor(QStringLiteral("shown")); }
    // The text box's current text.
    QString text()
    {
        read();
        return m_text;
    }
    // Frame position and window id, as last reported.
    QStringList where()
    {
        read();
        return m_where;
    }
    // Matches a whole line among all those read so far, so a line that came before the call counts
    // too. Gives up after waitUntil's default 30 seconds.
    bool waitFor(const QString& line)
    {
        return waitUntil([&] {
            read();
            return m_lines.contains(line);
        });
    }

private:
    // Takes complete lines only and never blocks; a half-received line stays in the buffer for the
    // next call. New output arrives while events are handled, so a caller expecting a change has
    // to poll through waitUntil.
    void read()
    {
        while (m_process.canReadLine()) {
            const QString line = QString::fromUtf8(m_process.readLine()).trimmed();
            m_lines << line;
            // The prefix has five characters: "text:|[]|" leaves "|[]|". An "at:300,200,77" line
            // likewise becomes the three parts 300, 200 and 77.
            if (line.startsWith(QLatin1String("text:"))) m_text = line.mid(5);
            if (line.startsWith(QLatin1String("at:")))
                m_where = line.mid(3).split(QLatin1Char(','));
        }
    }
    QProcess m_process;
    QStringList m_lines;
    QString m_text;
    QStringList m_where;
};

class TriggerChannelTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running without a display.
    void SetUp() override { ASSERT_TRUE(m_windows.hasDisplay()); }

    bool send(const QString& token)
    {
        Services s;
        s.windows = &m_windows;
        s.keyboard = &m_keyboard;
        s.shell = &m_shell;
        s.settings = &m_settings;
        // No sleep function is passed, so the sender waits in real time.
        return KeyPopSender(s).send(token);
    }

    // The user's page, in front and holding the keyboard focus.
    std::unique_ptr<Receiver> openPage()
    {
        auto page = std::make_unique<Receiver>(kPageTitle);
        // EXPECT and not ASSERT, because a fatal assertion can only be used in a function that
        // returns void. The caller owns the page, whose program is killed when the pointer goes.
        EXPECT_TRUE(page->waitShown());
        const WindowId id = waitForWindow(kPageTitle);
        m_windows.raiseAndActivate(id);
        // The window manager changes the active window in its own time, so the change is polled
        // for.
        EXPECT_TRUE(waitUntil([&] { return m_windows.activeWindow() == id; }));
        return page;
    }

    WindowId waitForWindow(const QString& title)
    {
        WindowId id = 0;
        // The id is kept from the poll that succeeds; it stays 0 when the time runs out, which
        // callers must check.
        waitUntil([&] { return (id = m_windows.findWindow(title)) != 0; });
        return id;
    }

    // Keys typed after the trigger reach the page in order; once this marker
    // is there, anything the trigger typed would be there before it.
    void expectPageGotNothing(Receiver& page)
    {
        const WindowId id = m_windows.findWindow(kPageTitle);
        m_windows.raiseAndActivate(id);
        ASSERT_TRUE(waitUntil([&] { return m_windows.activeWindow() == id; }));
        // Needs a page whose box is still empty: a leaked token would give "|[]|#", and a second
        // call on the same page would give "##".
        ASSERT_TRUE(m_keyboard.typeText(QStringLiteral("#"), id));
        ASSERT_TRUE(waitUntil([&] { return !page.text().isEmpty(); }));
        EXPECT_EQ(page.text(), QStringLiteral("#"));
    }

    X11WindowSystem m_windows;
    // Built on m_windows, so it must stay declared after it.
    XTestKeyboard m_keyboard{m_windows};
    PosixShell m_shell;
    test::FakeSettingsStore m_settings;
};

TEST_F(TriggerChannelTest, RunningResidentIsRaisedActivatedAndNotMoved)
{
    struct Case {
        const char* name;
        bool minimised;
    };
    for (const Case& c : {Case{"behind the page", false}, Case{"minimised", true}}) {
        SCOPED_TRACE(c.name);
        Receiver resident(kCaption, c.minimised);
        ASSERT_TRUE(resident.waitShown());
        const WindowId id = waitForWindow(kCaption);
        ASSERT_NE(id, 0u);
        // The first position report comes some 200 ms after "shown"; until then where() is empty
        // and there would be nothing to compare with later.
        ASSERT_TRUE(waitUntil([&] { return resident.where().size() == 3; }));
        const QStringList before = resident.where();
        // Opened after the resident, so that the page is the window in front when the trigger
        // comes.
        auto page = openPage();
        ASSERT_EQ(m_windows.isMinimised(id), c.minimised);

        EXPECT_TRUE(send(QStringLiteral("|[]|")));

        EXPECT_TRUE(waitUntil([&] { return resident.text() == QStringLiteral("|[]|"); }))
            << resident.text().toStdString();
        EXPECT_EQ(m_windows.activeWindow(), id);
        EXPECT_FALSE(m_windows.isMinimised(id));
        EXPECT_EQ(m_windows.topLevelWindows().front(), id);
        // Only x and y are compared, without the window id. The minimised case is left out of the
        // position check.
        if (!c.minimised) {
            EXPECT_EQ(resident.where().mid(0, 2), before.mid(0, 2)) << "not moved";
        }
        expectPageGotNothing(*page);
    }
}

TEST_F(TriggerChannelTest, StartsTheResidentProgramFromMypath)
{
    // The stored folder holds the program under the resident program's name.
    QTemporaryDir dir;
    // The link gives the receiver the file name the sender starts, so no copy of the real program
    // is needed.
    ASSERT_TRUE(QFile::link(kReceiver, dir.filePath(QStringLiteral("Kestrup"))));
    m_settings.set(QStringLiteral("WebInfo"), QStringLiteral("Mypath"), dir.path());
    // Must come before the two variables are set: the page's receiver copies this environment and
    // would otherwise start late and write into the same file.
    auto page = openPage();
    const QString out = dir.filePath(QStringLiteral("received.txt"));
    qputenv("RECEIVER_DELAY_MS", "1500"); // slower than the old fixed 100 ms
    qputenv("RECEIVER_OUT", QFile::encodeName(out));

    EXPECT_TRUE(send(QStringLiteral("|aa|")));
    // Cleared right after the send, so receivers started later do not inherit them.
    qunsetenv("RECEIVER_DELAY_MS");
    qunsetenv("RECEIVER_OUT");

    const WindowId id = m_windows.findWindow(kCaption);
    ASSERT_NE(id, 0u);
    EXPECT_EQ(m_windows.activeWindow(), id);
    EXPECT_TRUE(waitUntil([&] {
        QFile f(out);
        // The receiver writes a line per change, "text:|", "text:|a", "text:|aa", "text:|aa|"; the
        // newline in the search makes it match only the complete token. The file is used because
        // this process does not hold that program's output.
        return f.open(QIODevice::ReadOnly) && f.readAll().contains("text:|aa|\n");
    }));
    expectPageGotNothing(*page);
    // Leave no program behind for the next test.
    QProcess::execute(QStringLiteral("xdotool"),
                      {QStringLiteral("search"), QStringLiteral("--name"),
                       QStringLiteral("^         10$"), QStringLiteral("windowkill")});
    // A window left over would be found as the running resident by the next test.
    EXPECT_TRUE(waitUntil([&] { return m_windows.findWindow(kCaption) == 0; }));
}

TEST_F(TriggerChannelTest, WithoutAResidentProgramNothingReachesThePage)
{
    struct Case {
        const char* name;
        QString mypath;
    };
    const Case cases[] = {
        {"Mypath empty", QString()},
        {"Mypath points nowhere", QStringLiteral("/nonexistent/pandrel")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_settings.set(QStringLiteral("WebInfo"), QStringLiteral("Mypath"), c.mypath);
        // A new page for each case, as the check at the end needs an empty box.
        auto page = openPage();

        EXPECT_FALSE(send(QStringLiteral("|[]|")));

        expectPageGotNothing(*page);
    }
}

} // namespace
} // namespace pandrel
