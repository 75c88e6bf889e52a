// The real pandrel-bridge on the test's session bus, with the test at the
// other end of its pipe playing the extension: each call of the interface
// reaches the extension under its own name with its arguments as JSON, the
// answer comes back in the interface's types, and what does not fit, fails
// or cannot be served is an error of the interface.
#include "bridge/NativeMessaging.h"
#include "browserproxy.h"
#include "components/browseraccess/BrowserBus.h"
#include "components/browseraccess/BrowserInterface.h"
#include "support/SessionSupport.h"

#include <QDBusConnectionInterface>
#include <QDBusPendingCall>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace pandrel {
namespace {

namespace Error = BrowserInterface::Error;
using test::waitUntil;

// The extension's end of the pipe.
class FakeExtension {
public:
    // Success means more than a running process: the bridge must also have its name on the session
    // bus. Starting, reading the process number, building the name and waiting for it must come in
    // this order, because each step needs the one before.
    bool start()
    {
        // The arguments Chromium starts a host with.
        m_bridge.start(QStringLiteral(PANDREL_APPDIR "/pandrel-bridge"),
                       {QStringLiteral("chrome-extension://test/")});
        if (!m_bridge.waitForStarted(10000)) return false;
        // The process number is known only once the process has started, so the name cannot be
        // built sooner. A bridge running as process 4321 is expected under the prefix followed by
        // p4321, which keeps bridges of different processes apart.
        m_name = BrowserInterface::kBridgeServicePrefix +
                 QStringLiteral("p%1").arg(m_bridge.processId());
        QDBusConnection bus = QDBusConnection::sessionBus();
        // A started process has not yet connected to the bus. Without this wait the first call of
        // a test could go to a name nobody owns and fail at once.
        return waitUntil([&] { return bus.interface()->isServiceRegistered(m_name).value(); },
                         20000);
    }
    // Killing only sends the signal, so the wait lets the process end before the next test starts
    // a bridge of its own. It also runs when start() failed; with no process running the wait
    // returns at once.
    ~FakeExtension()
    {
        m_bridge.kill();
        m_bridge.waitForFinished(5000);
    }
    const QString& name() const { return m_name; }
    // For the test that closes the pipe and watches the process end. Reading output through it
    // would take bytes away from next().
    QProcess& process() { return m_bridge; }

    // The next message from the bridge, its pieces joined; empty when none came.
    QJsonObject next(int ms = 10000)
    {
        // Collects the text of a message that comes in pieces. A message of two frames, with chunk
        // {"a and more true, then chunk ":1} and more false, is joined to {"a":1} and parsed once,
        // since a single piece is not valid JSON.
        QString pieces;
        for (;;) {
            // The reader is asked before the pipe. One read can bring several frames, and those
            // left from an earlier call sit in the reader; waiting for new bytes first would run
            // into the timeout although a message is at hand.
            std::optional<QJsonObject> m = m_reader.next();
            if (!m) {
                // The limit counts anew for each wait, so a message in many pieces may take longer
                // than ms in total. When it runs out, pieces gathered so far are dropped and the
                // empty object tells the caller that nothing came.
                if (!waitUntil([&] { return m_bridge.bytesAvailable() > 0; }, ms, 5)) return {};
                m_reader.append(m_bridge.readAllStandardOutput());
                continue;
            }
            if (!m->contains(QStringLiteral("chunk"))) return *m;
            pieces += m->value(QStringLiteral("chunk")).toString();
            // A piece without "more" reads as false and so ends the message.
            if (!m->value(QStringLiteral("more")).toBool())
                return QJsonDocument::fromJson(pieces.toUtf8()).object();
        }
    }
    // Written out before the caller waits for its reply, which runs no events.
    void send(const QJsonObject& message)
    {
        m_bridge.write(NativeMessaging::frame(message));
        // write() only fills the buffer of QProcess, and one wait may pass on just a part of it,
        // so the loop goes on until the buffer is empty. A wait that fails, as when the bridge has
        // ended, also stops it; the test then notices by the reply it does not get.
        while (m_bridge.bytesToWrite() > 0 && m_bridge.waitForBytesWritten(5000)) {
        }
    }
    // The id is copied from the request, which is how the bridge finds the waiting caller. The
    // array holds one element for each output: [2] for a number, four arrays for a call with four
    // lists, and an empty array for a call that returns nothing.
    void answer(const QJsonObject& call, const QJsonArray& result)
    {
        send({{QStringLiteral("id"), call.value(QStringLiteral("id"))},
              {QStringLiteral("result"), result}});
    }
    void fail(const QJsonObject& call, const QString& word)
    {
        send({{QStringLiteral("id"), call.value(QStringLiteral("id"))},
              {QStringLiteral("error"), word},
              {QStringLiteral("text"), QStringLiteral("said by the test")}});
    }

private:
    QProcess m_bridge;
    // Lives as long as the process, because bytes read past the end of one message belong to the
    // next one.
    FrameReader m_reader;
    // Empty until start() knows the process number.
    QString m_name;
};

// Each test gets a fresh bridge process, so nothing the bridge remembers from one test can answer
// a call of another. The calls must be made without blocking: the same thread that makes a call
// has to play the extension and answer it before it may wait for the reply.
class BridgeService : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here keeps the test body from running. The bus object comes second
        // because the name it is given is filled in by start().
        ASSERT_TRUE(m_extension.start());
        m_bus = std::make_unique<BrowserBus>(QDBusConnection::sessionBus(), m_extension.name());
    }
    BrowserProxy& proxy() { return m_bus->proxy(); }

    // Declared before the bus object and so destroyed after it: the proxy goes while its bridge is
    // still running.
    FakeExtension m_extension;
    std::unique_ptr<BrowserBus> m_bus;
};

TEST_F(BridgeService, EachCallReachesTheExtensionAndItsAnswerTheCaller)
{
    // The character takes three bytes in UTF-8, so this one value is 600000 bytes on the pipe. It
    // makes next() join pieces, which the short cases do not.
    const QString big(200000, QChar(0x5f20)); // past one piece of the pipe
    struct Case {
        const char* what;
        // The proxy's typed replies are cut down to their common base here, so that calls with
        // different outputs fit in one table. The check function of the same case puts the types
        // back.
        std::function<QDBusPendingCall(BrowserProxy&)> call;
        QString name;
        QJsonArray args;
        QJsonArray result;
        std::function<void(const QDBusPendingCall&)> check;
    };
    // A case reads from left to right as the path of a call: what the caller does, the name and
    // arguments the extension must see, what it answers, and what the caller must get. The name is
    // a field of its own because two cases may share a call, as FocusedBox does with and without a
    // box.
    const std::vector<Case> cases{
        {"WindowCount",
         [](BrowserProxy& p) { return p.WindowCount(); },
         "WindowCount",
         {},
         {2},
         [](const QDBusPendingCall& c) { EXPECT_EQ(QDBusPendingReply<int>(c).value(), 2); }},
        {"WindowAt",
         [](BrowserProxy& p) { return p.WindowAt(1); },
         "WindowAt",
         {1},
         {4000000000.0},
         [](const QDBusPendingCall& c) {
             // 4000000000 is above 2147483647, the largest int, but fits an unsigned one. A bridge
             // that went through a signed number would fail here and pass with a small id.
             EXPECT_EQ(QDBusPendingReply<uint>(c).value(), 4000000000u);
         }},
        {"Navigate",
         [](BrowserProxy& p) { return p.Navigate(7, QStringLiteral("http://a/")); },
         "Navigate",
         {7, QStringLiteral("http://a/")},
         {true},
         [](const QDBusPendingCall& c) { EXPECT_TRUE(QDBusPendingReply<bool>(c).value()); }},
        {"AllInfo",
         [](BrowserProxy& p) { return p.AllInfo(7, QStringLiteral("d")); },
         "AllInfo",
         {7, QStringLiteral("d")},
         {QJsonArray{QStringLiteral("HTML"), QStringLiteral("INPUT")},
          QJsonArray{QString(), QStringLiteral("email")},
          QJsonArray{QString(), QStringLiteral("text")}, QJsonArray{true, false}},
         [](const QDBusPendingCall& c) {
             // The types must be those of the reply in the same order, or Qt turns the reply into
             // an error. The extension sends one array holding four arrays, and each becomes an
             // output of its own.
             QDBusPendingReply<QStringList, QStringList, QStringList, QList<bool>> r(c);
             EXPECT_EQ(r.argumentAt<0>(),
                       (QStringList{QStringLiteral("HTML"), QStringLiteral("INPUT")}));
             // The empty text has to keep its place. If it were dropped, "email" would move to
             // index 0 and belong to the wrong element.
             EXPECT_EQ(r.argumentAt<1>(), (QStringList{QString(), QStringLiteral("email")}));
             EXPECT_EQ(r.argumentAt<3>(), (QList<bool>{true, false}));
         }},
        {"InnerTexts",
         [](BrowserProxy& p) {
             // A list argument stays one argument: it reaches the extension as an array inside the
             // argument array, not as two more numbers.
             return p.InnerTexts(7, QStringLiteral("d"), QList<int>{0, 3});
         },
         "InnerTexts",
         {7, QStringLiteral("d"), QJsonArray{0, 3}},
         {QJsonArray{QStringLiteral("张三"), QString()}, QJsonArray{true, false}},
         [](const QDBusPendingCall& c) {
             QDBusPendingReply<QStringList, QList<bool>> r(c);
             EXPECT_EQ(r.argumentAt<0>(), (QStringList{QStringLiteral("张三"), QString()}));
             EXPECT_EQ(r.argumentAt<1>(), (QList<bool>{true, false}));
         }},
        {"SetValues, large",
         [&](BrowserProxy& p) {
             // Besides its size, this case carries a character outside the basic plane, which is
             // two units in a QString and four bytes in UTF-8, and must arrive as one character.
             return p.SetValues(7, QStringLiteral("d"), QList<int>{1, 2},
                                QStringList{big, QStringLiteral("😀")});
         },
         "SetValues",
         {7, QStringLiteral("d"), QJsonArray{1, 2}, QJsonArray{big, QStringLiteral("😀")}},
         {true},
         [](const QDBusPendingCall& c) { EXPECT_TRUE(QDBusPendingReply<bool>(c).value()); }},
        {"ElementProperty",
         [](BrowserProxy& p) {
             // The negative number must go through unchanged; the bridge is not to refuse it or
             // read it as unsigned.
             return p.ElementProperty(7, QStringLiteral("d"), -5, QStringLiteral("value"));
         },
         "ElementProperty",
         {7, QStringLiteral("d"), -5, QStringLiteral("value")},
         {QStringLiteral("v")},
         [](const QDBusPendingCall& c) {
             EXPECT_EQ(QDBusPendingReply<QString>(c).value(), QStringLiteral("v"));
         }},
        {"Recognize",
         [](BrowserProxy& p) {
             // The argument is itself JSON text. It has to travel as a string with its quotes
             // escaped, not as a nested object, and the same holds for the text that comes back.
             return p.Recognize(7, QStringLiteral("d"), QStringLiteral(R"({"fields":[11]})"));
         },
         "Recognize",
         {7, QStringLiteral("d"), QStringLiteral(R"({"fields":[11]})")},
         {QStringLiteral(R"([["4:t:9","11"]])")},
         [](const QDBusPendingCall& c) {
             EXPECT_EQ(QDBusPendingReply<QString>(c).value(),
                       QStringLiteral(R"([["4:t:9","11"]])"));
         }},
        {"SetBoxValues, not all written",
         [](BrowserProxy& p) {
             // Both lists have two entries, and the empty value counts as one. Lists of unequal
             // length are refused by the bridge and never get this far. The answer false is an
             // ordinary result here, not an error.
             return p.SetBoxValues(7, QStringLiteral("d"),
                                   QStringList{QStringLiteral("0:t:1"), QStringLiteral("4:u:2")},
                                   QStringList{QStringLiteral("张三"), QString()});
         },
         "SetBoxValues",
         {7, QStringLiteral("d"), QJsonArray{QStringLiteral("0:t:1"), QStringLiteral("4:u:2")},
          QJsonArray{QStringLiteral("张三"), QString()}},
         {false},
         [](const QDBusPendingCall& c) { EXPECT_FALSE(QDBusPendingReply<bool>(c).value()); }},
        {"FocusedBox",
         [](BrowserProxy& p) { return p.FocusedBox(7, QStringLiteral("d")); },
         "FocusedBox",
         {7, QStringLiteral("d")},
         {QStringLiteral(R"({"box":"4:t:9","tag":"INPUT"})")},
         [](const QDBusPendingCall& c) {
             EXPECT_EQ(QDBusPendingReply<QString>(c).value(),
                       QStringLiteral(R"({"box":"4:t:9","tag":"INPUT"})"));
         }},
        {"FocusedBox, none",
         [](BrowserProxy& p) { return p.FocusedBox(7, QStringLiteral("d")); },
         "FocusedBox",
         {7, QStringLiteral("d")},
         {QString()},
         [](const QDBusPendingCall& c) {
             // An empty text is a valid answer. An error would also read as an empty value, so
             // this line means something only because the loop has already ruled out an error.
             EXPECT_TRUE(QDBusPendingReply<QString>(c).value().isEmpty());
         }},
        {"ClearFilled",
         [](BrowserProxy& p) { return p.ClearFilled(7, QStringLiteral("d")); },
         "ClearFilled",
         {7, QStringLiteral("d")},
         {3},
         [](const QDBusPendingCall& c) { EXPECT_EQ(QDBusPendingReply<int>(c).value(), 3); }},
        {"ReleaseWindow",
         [](BrowserProxy& p) { return p.ReleaseWindow(7); },
         "ReleaseWindow",
         {7},
         {},
         [](const QDBusPendingCall&) {}},
    };
    // The order within a round is fixed: send the call, take the request off the pipe, answer with
    // its id, and only then wait. Waiting first would block, with nobody left to answer.
    for (const Case& c : cases) {
        QDBusPendingCall pending = c.call(proxy());
        const QJsonObject request = m_extension.next();
        // If no request came, next() gave an empty object and the name compares as an empty text,
        // so a silent bridge shows up here under the name of its case.
        EXPECT_EQ(request.value(QStringLiteral("call")).toString(), c.name) << c.what;
        // On failure this prints the name of the case and not the arrays, one of which holds
        // 200000 characters.
        EXPECT_TRUE(request.value(QStringLiteral("args")).toArray() == c.args) << c.what;
        m_extension.answer(request, c.result);
        pending.waitForFinished();
        // Must come before the check, since the value of a failed reply is the default of its
        // type: false, 0 or an empty text would pass for a good answer. For ReleaseWindow, whose
        // check is empty, this is the whole test of the reply.
        ASSERT_FALSE(pending.isError())
            << c.what << ": " << pending.error().message().toStdString();
        c.check(pending);
    }
}

TEST_F(BridgeService, FailuresAndAnswersThatDoNotFitAreErrorsOfTheInterface)
{
    struct Case {
        const char* what;
        // Written without an id, which is known only when the request has arrived.
        QJsonObject answer; // "error" word, or "result"
        QString error;
    };
    // The first four words have an error of their own, and NotSupported becomes the standard D-Bus
    // error. An unknown word falls back to Script, and so does a result that is no whole number:
    // "3" is not parsed, 2.5 is not cut to 2, and an empty array does not count as 0.
    const std::vector<Case> cases{
        {"a failure of the page",
         {{QStringLiteral("error"), QStringLiteral("OutOfRange")}},
         Error::OutOfRange},
        {"a box nobody sees", {{QStringLiteral("error"), QStringLiteral("Unseen")}}, Error::Unseen},
        {"a window that is gone",
         {{QStringLiteral("error"), QStringLiteral("NoWindow")}},
         Error::NoWindow},
        {"a call the browser does not offer",
         {{QStringLiteral("error"), QStringLiteral("NotSupported")}},
         QDBusError::errorString(QDBusError::NotSupported)},
        {"a word nobody knows", {{QStringLiteral("error"), QStringLiteral("Boom")}}, Error::Script},
        {"a text for a number",
         {{QStringLiteral("result"), QJsonArray{QStringLiteral("3")}}},
         Error::Script},
        {"a fraction for a number", {{QStringLiteral("result"), QJsonArray{2.5}}}, Error::Script},
        {"no result", {{QStringLiteral("result"), QJsonArray{}}}, Error::Script},
    };
    for (const Case& c : cases) {
        // A call with a single int as its output, which the unfitting results below are measured
        // against.
        QDBusPendingReply<int> pending = proxy().AllLength(7, QStringLiteral("d"));
        // A copy, because the table is constant and the id has to be added.
        QJsonObject answer = c.answer;
        // This also takes the request off the pipe, so that the next round does not read it as its
        // own.
        answer.insert(QStringLiteral("id"), m_extension.next().value(QStringLiteral("id")));
        m_extension.send(answer);
        pending.waitForFinished();
        // A call that succeeded has an empty error name, so an answer wrongly accepted fails here
        // as well.
        EXPECT_EQ(pending.error().name().toStdString(), c.error.toStdString()) << c.what;
    }
}

// The bridge has to decide these calls by itself. Nobody plays the extension in the loop, so a
// call passed on would stay unanswered and end with another error than the expected one.
TEST_F(BridgeService, CallsNoExtensionServesAreRefusedWithoutAskingIt)
{
    struct Case {
        const char* what;
        std::function<QDBusPendingCall(BrowserProxy&)> call;
        QDBusError::ErrorType error;
    };
    const std::vector<Case> cases{
        {"CreateWindow", [](BrowserProxy& p) { return p.CreateWindow(); },
         QDBusError::NotSupported},
        {"Write", [](BrowserProxy& p) { return p.Write(7, QStringLiteral("<p>")); },
         QDBusError::NotSupported},
        {"ContextMenuEntries", [](BrowserProxy& p) { return p.ContextMenuEntries(7, 1, 1); },
         QDBusError::NotSupported},
        {"ToolbarButtons", [](BrowserProxy& p) { return p.ToolbarButtons(7); },
         QDBusError::NotSupported},
        {"HostedControls", [](BrowserProxy& p) { return p.HostedControls(7); },
         QDBusError::NotSupported},
        {"SetBoxValues with a value missing",
         [](BrowserProxy& p) {
             // Two boxes and one value: the bridge must see that the lengths differ and refuse the
             // call rather than write the first box alone.
             return p.SetBoxValues(7, QStringLiteral("d"),
                                   QStringList{QStringLiteral("0:t:1"), QStringLiteral("0:t:2")},
                                   QStringList{QStringLiteral("a")});
         },
         QDBusError::InvalidArgs},
    };
    for (const Case& c : cases) {
        QDBusPendingCall pending = c.call(proxy());
        pending.waitForFinished();
        EXPECT_EQ(pending.error().type(), c.error) << c.what;
    }
    // The next call is the first the extension hears of.
    QDBusPendingReply<int> count = proxy().WindowCount();
    // Messages leave the pipe in the order they were written. Had one of the refused calls been
    // passed on, it would be read here in place of WindowCount.
    const QJsonObject request = m_extension.next();
    EXPECT_EQ(request.value(QStringLiteral("call")).toString(), QStringLiteral("WindowCount"));
    m_extension.answer(request, {1});
    // Asking for the value waits for the reply, so no separate wait is needed.
    EXPECT_EQ(count.value(), 1);
}

TEST_F(BridgeService, HwndIsTheBrowsersOwnWindowOnTheScreen)
{
    // The bridge's parent is the browser: here, this test, with a window of
    // its own titled as a browser titles it.
    QWidget window;
    // The extension reports the plain title "Alpha", while the window on the screen carries the
    // browser's name after it. The bridge has to match the two.
    window.setWindowTitle(QStringLiteral("Alpha - Chromium"));
    window.resize(200, 100);
    window.show();
    const QJsonArray windows{QJsonObject{{QStringLiteral("id"), 4},
                                         {QStringLiteral("title"), QStringLiteral("Alpha")},
                                         {QStringLiteral("rank"), 0}}};
    // No count comes before these calls, so each Hwnd makes the bridge ask for the list afresh,
    // and the helper has to answer every time. Calling the proxy without it would leave the
    // request on the pipe for the next reader.
    const auto hwnd = [&](uint id) {
        QDBusPendingReply<uint> pending = proxy().Hwnd(id);
        const QJsonObject request = m_extension.next();
        EXPECT_EQ(request.value(QStringLiteral("call")).toString(), QStringLiteral("WindowList"));
        // The one output: the list of windows.
        m_extension.answer(request, QJsonArray{QJsonValue(windows)});
        pending.waitForFinished();
        return pending;
    };
    // A window just shown may not be listed on the screen yet, so the whole call is repeated until
    // the handle agrees. A failed reply has the value 0, which merely leads to another try.
    ASSERT_TRUE(waitUntil([&] { return hwnd(4).value() == uint(window.winId()); }, 10000))
        << "the window on the screen";
    // The list holds window 4 alone, so 5 is an error. That differs from a listed window that is
    // not found on the screen, whose handle is 0.
    EXPECT_EQ(hwnd(5).error().name().toStdString(), std::string(Error::NoWindow.data()))
        << "a window the browser lacks";
}

// Every fill walks the windows: the count, then each window's id, document,
// document type and handle. The count's list and the document's type answer
// the rest of the walk; a call the walk did not learn of, and any call
// after another one, goes to the browser.
TEST_F(BridgeService, AWalkOverTheWindowsIsAnsweredFromTheCountAndTheDocument)
{
    // The place in the array is the index WindowAt takes: 0 stands for window 4 and 1 for window
    // 9.
    const QJsonArray windows{QJsonObject{{QStringLiteral("id"), 4},
                                         {QStringLiteral("title"), QStringLiteral("Alpha")},
                                         {QStringLiteral("rank"), 0}},
                             QJsonObject{{QStringLiteral("id"), 9},
                                         {QStringLiteral("title"), QStringLiteral("Beta")},
                                         {QStringLiteral("rank"), 1}}};
    // For calls that must reach the extension. The proxy call is made while the arguments are
    // evaluated, so its request is already on its way when the body reads the pipe.
    const auto asked = [&](QDBusPendingCall pending, const char* call, const QJsonArray& result) {
        const QJsonObject request = m_extension.next();
        EXPECT_EQ(request.value(QStringLiteral("call")).toString(), QLatin1String(call));
        m_extension.answer(request, result);
        pending.waitForFinished();
        return pending;
    };
    // For calls the bridge must answer from memory. One passed on by mistake would wait in vain,
    // and its request would also be found by the next asked(), under the wrong name.
    const auto answered = [](QDBusPendingCall pending) {
        pending.waitForFinished();
        return pending;
    };
    // The extension adds the list after the count. The caller sees the count alone; the list stays
    // with the bridge.
    QDBusPendingReply<int> count = asked(proxy().WindowCount(), "WindowCount", {2, windows});
    EXPECT_EQ(count.value(), 2);
    EXPECT_EQ(QDBusPendingReply<uint>(answered(proxy().WindowAt(1))).value(), 9u);
    // The list has two windows, so index 2 is past its end, and the bridge can say so without
    // asking.
    EXPECT_EQ(answered(proxy().WindowAt(2)).error().name().toStdString(),
              std::string(Error::OutOfRange.data()));
    // The document comes with its type in the same way: the caller gets "t", and the bridge keeps
    // the type for the question that follows.
    QDBusPendingReply<QString> doc = asked(proxy().Document(9), "Document",
                                           {QStringLiteral("t"), QStringLiteral("HTMLDocument")});
    EXPECT_EQ(doc.value(), QStringLiteral("t"));
    EXPECT_EQ(
        QDBusPendingReply<QString>(answered(proxy().DocumentType(9, QStringLiteral("t")))).value(),
        QStringLiteral("HTMLDocument"));
    // No window of this test is on the screen as the browser's: 0.
    EXPECT_EQ(QDBusPendingReply<uint>(answered(proxy().Hwnd(9))).value(), 0u);
    // Another document, and a window the list lacks (opened since), are asked for.
    EXPECT_EQ(QDBusPendingReply<QString>(asked(proxy().DocumentType(9, QStringLiteral("u")),
                                               "DocumentType", {QStringLiteral("TextDocument")}))
                  .value(),
              QStringLiteral("TextDocument"));
    // A window absent from the remembered list is no error yet; the bridge fetches a new list
    // first. The new one lacks 12 too, and only then does the call fail.
    EXPECT_EQ(asked(proxy().Hwnd(12), "WindowList", {windows}).error().name().toStdString(),
              std::string(Error::NoWindow.data()));
    // Any other call ends the walk.
    EXPECT_TRUE(QDBusPendingReply<QString>(asked(proxy().Title(9), "Title", {QStringLiteral("B")}))
                    .isValid());
    // The same question gave 9 from the list before. The different answer 10 proves that the list
    // was dropped and the browser asked.
    EXPECT_EQ(QDBusPendingReply<uint>(asked(proxy().WindowAt(1), "WindowAt", {10})).value(), 10u);
    // The type of "t" was remembered earlier and is now asked for again, so the document is
    // forgotten together with the list.
    EXPECT_EQ(QDBusPendingReply<QString>(asked(proxy().DocumentType(9, QStringLiteral("t")),
                                               "DocumentType", {QStringLiteral("HTMLDocument")}))
                  .value(),
              QStringLiteral("HTMLDocument"));
}

TEST_F(BridgeService, WhenTheBrowserGoesTheWaitingCallerLearnsItAndTheBridgeLeaves)
{
    QDBusPendingReply<QString> pending = proxy().Document(7);
    // Makes sure the bridge has passed the call on and is waiting for its answer. Closing the pipe
    // sooner could end the bridge before it had a caller to tell.
    ASSERT_FALSE(m_extension.next().isEmpty());
    // The bridge reads the end of its input, which is what it sees when the browser goes away. The
    // process is not killed, so it has the time to answer its caller and leave by itself.
    m_extension.process().closeWriteChannel();
    pending.waitForFinished();
    EXPECT_EQ(pending.error().name().toStdString(), std::string(Error::Gone.data()));
    // The fixture would kill the bridge in the end anyway, so its own exit has to be seen here.
    EXPECT_TRUE(m_extension.process().waitForFinished(10000));
    EXPECT_FALSE(m_bus->isRunning());
}

// The resident program as the bridge reaches it: its menus and the choices
// made with them.
class FakeResident : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.pandrel.Kestrup")
public:
    // The arguments of one Choose call as they came over the bus, in the same order.
    struct Choice {
        QString command;
        int index;
        QString service;
        uint window;
    };
    std::vector<Choice> choices;

public slots:
    // The three titles differ, so a menu that lands in another one's place is noticed.
    QString ProfileMenu() { return menu(QStringLiteral("选择填表资料")); }
    QString FieldMenu() { return menu(QStringLiteral("填表功能扩展")); }
    QString SiteMenu() { return menu(QStringLiteral("选择登录网站")); }
    bool Choose(const QString& command, int index, const QString& service, uint window)
    {
        choices.push_back({command, index, service, window});
        return true;
    }

private:
    // The resident program hands its menus over as JSON text in a D-Bus string. The entries stay
    // empty because the test follows the titles.
    static QString menu(const QString& title)
    {
        return QString::fromUtf8(
            QJsonDocument(QJsonObject{{QStringLiteral("title"), title},
                                      {QStringLiteral("entries"), QJsonArray{}}})
                .toJson(QJsonDocument::Compact));
    }
};

TEST_F(BridgeService, TheResidentProgramsMenusAndChoicesGoThroughTheBridge)
{
    // The bridge looks for the resident program on this same session bus, so the test can play it
    // from its own connection.
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Not running, and not to be started: the extension hears so.
    m_extension.send({{QStringLiteral("ask"), QStringLiteral("resident")},
                      {QStringLiteral("ref"), 1},
                      {QStringLiteral("start"), false}});
    // The reply carries the ref of the question, which pairs the two as the id does for calls in
    // the other direction.
    const QJsonObject absent = m_extension.next();
    EXPECT_EQ(absent.value(QStringLiteral("ref")).toInt(), 1);
    EXPECT_EQ(absent.value(QStringLiteral("error")).toString(), QStringLiteral("NoResident"));

    FakeResident resident;
    // The object goes up before the name, so whoever sees the name finds the object behind it.
    // Without the export flag the slots could not be called from the bus.
    ASSERT_TRUE(bus.registerObject(QStringLiteral("/org/pandrel/Kestrup"), &resident,
                                   QDBusConnection::ExportAllSlots));
    // Fails when another program already owns the name, so the menus below are known to come from
    // this object.
    ASSERT_TRUE(bus.registerService(QStringLiteral("org.pandrel.Kestrup")));
    m_extension.send({{QStringLiteral("ask"), QStringLiteral("resident")},
                      {QStringLiteral("ref"), 2},
                      {QStringLiteral("start"), false}});
    // The resident lives in this very thread: its slots run while next() waits and processes
    // events. A blocking wait here would keep the bridge from ever getting the menus.
    const QJsonObject menus = m_extension.next();
    EXPECT_EQ(menus.value(QStringLiteral("ref")).toInt(), 2);
    // What the slots return as text arrives as nested objects, so the bridge has parsed it on the
    // way.
    const QJsonObject resident3 = menus.value(QStringLiteral("resident")).toObject();
    EXPECT_EQ(resident3.value(QStringLiteral("profile")).toObject().value(QStringLiteral("title")),
              QStringLiteral("选择填表资料"));
    EXPECT_EQ(resident3.value(QStringLiteral("field")).toObject().value(QStringLiteral("title")),
              QStringLiteral("填表功能扩展"));
    EXPECT_EQ(resident3.value(QStringLiteral("site")).toObject().value(QStringLiteral("title")),
              QStringLiteral("选择登录网站"));

    // A choice names this bridge and the extension's number of the tab.
    m_extension.send({{QStringLiteral("run"), QStringLiteral("choice")},
                      {QStringLiteral("command"), QStringLiteral("mnu_Key")},
                      {QStringLiteral("index"), 11},
                      {QStringLiteral("window"), 2147483649.0}});
    // A choice is sent without a ref and nothing is read back for it, so the slot being called is
    // the sign that it arrived. The fatal check protects the access to the first element below.
    ASSERT_TRUE(waitUntil([&] { return !resident.choices.empty(); }, 10000));
    EXPECT_EQ(resident.choices[0].command, QStringLiteral("mnu_Key"));
    EXPECT_EQ(resident.choices[0].index, 11);
    // The message did not contain this name; the bridge adds it, so that the resident program
    // knows which browser to call back.
    EXPECT_EQ(resident.choices[0].service, m_extension.name());
    // 2147483649 is 2 to the 31st plus 1. It would turn negative as an int, so it has to stay
    // unsigned all the way.
    EXPECT_EQ(resident.choices[0].window, 2147483649u);
    // The session connection is shared by the tests of this process and outlives the local object.
    // Both registrations are taken back so that a later test does not find a resident program.
    bus.unregisterService(QStringLiteral("org.pandrel.Kestrup"));
    bus.unregisterObject(QStringLiteral("/org/pandrel/Kestrup"));
}

} // namespace
} // namespace pandrel

#include "BridgeServiceTest.moc"
