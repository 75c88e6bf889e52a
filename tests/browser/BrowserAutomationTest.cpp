// The real browser driven through DBusBrowserAccess, on real pages.
#include "BrowserTestSupport.h"
#include "components/browseraccess/DBusBrowserAccess.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusPendingCall>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <map>
#include <vector>

namespace pandrel {
namespace {

using test::waitUntil;

class BrowserAutomation : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_access = std::make_unique<DBusBrowserAccess>(test::browserProgram());
        m_browser = m_access->createBrowser();
        ASSERT_TRUE(m_browser);
    }

    // Navigates and waits until the page's title shows in the window title.
    std::unique_ptr<IDocument> load(IBrowser& b, const QString& path, const QString& title)
    {
        EXPECT_TRUE(b.navigate(path));

        // The title shows once the new document is in place; only then is
        // the document the one that was asked for.
        EXPECT_TRUE(waitUntil([&] {
            auto hwnd = b.hwnd();
            return hwnd && windowTitle(*hwnd).startsWith(title);
        })) << path.toStdString()
            << " shows as " << (b.hwnd() ? windowTitle(*b.hwnd()).toStdString() : std::string());
        std::unique_ptr<IDocument> doc = b.document();
        EXPECT_TRUE(doc && doc->typeName());
        return doc;
    }

    static QString windowTitle(WindowId id)
    {
        return test::xdotool({QStringLiteral("getwindowname"), QString::number(id)});
    }

    static bool mapped(WindowId id)
    {
        return test::run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(id)})
            .contains(QLatin1String("IsViewable"));
    }

    std::unique_ptr<DBusBrowserAccess> m_access;
    std::unique_ptr<IBrowser> m_browser;
};

TEST_F(BrowserAutomation, NewBrowserIsInvisibleUntilShownAndListedWithItsX11Window)
{
    auto hwnd = m_browser->hwnd();
    ASSERT_TRUE(hwnd);
    load(*m_browser, test::page("form.html"), QStringLiteral("Form fixture"));
    EXPECT_FALSE(mapped(*hwnd));

    ASSERT_TRUE(m_browser->setToolBar(true));
    ASSERT_TRUE(m_browser->setMenuBar(true));
    ASSERT_TRUE(m_browser->setVisible(true));
    EXPECT_TRUE(waitUntil([&] { return mapped(*hwnd); }));

    // The fillers find the window by its title suffix in the X11 window list.
    const QStringList found =
        test::xdotool({QStringLiteral("search"), QStringLiteral("--name"),
                       QStringLiteral("Form fixture - Microsoft Internet Explorer$")})
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    EXPECT_TRUE(found.contains(QString::number(*hwnd)));

    const auto count = m_access->shellWindowCount();
    ASSERT_TRUE(count);
    bool listed = false;
    for (int i = 0; i < *count; ++i) {
        auto item = m_access->shellWindowItem(i);
        ASSERT_TRUE(item);
        listed = listed || item->hwnd() == hwnd;
    }
    EXPECT_TRUE(listed);
    EXPECT_FALSE(m_access->shellWindowItem(*count));
    EXPECT_FALSE(m_access->shellWindowItem(-1));
}

TEST_F(BrowserAutomation, AllListsEveryElementInDocumentOrder)
{
    auto doc = load(*m_browser, test::page("form.html"), QStringLiteral("Form fixture"));
    ASSERT_TRUE(doc);
    ASSERT_EQ(doc->typeName(), QStringLiteral("HTMLDocument"));

    const std::vector<ElementInfo> expected = {
        {"HTML", "", ""},
        {"HEAD", "", ""},
        {"META", "", ""},
        {"TITLE", "", ""},
        {"BODY", "", ""},
        {"FORM", "signup", ""},
        {"INPUT", "user", "text"},
        {"INPUT", "secret", "password"},
        {"TEXTAREA", "memo", "textarea"},
        {"SELECT", "city", "select-one"},
        {"OPTION", "", ""},
        {"OPTION", "", ""},
        {"INPUT", "", "checkbox"},
        {"DIV", "", ""},
        {"SPAN", "", ""},
        {"SCRIPT", "", ""},
    };
    const auto info = doc->allInfo();
    ASSERT_TRUE(info);
    ASSERT_EQ(info->size(), expected.size());
    ASSERT_EQ(doc->allLength(), int(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ((*info)[i].tagName, expected[i].tagName);
        EXPECT_EQ((*info)[i].name, expected[i].name);
        EXPECT_EQ((*info)[i].type.toLower(), expected[i].type);
        // The one-element calls agree with the batch.
        auto e = doc->allItem(int(i));
        ASSERT_TRUE(e);
        EXPECT_EQ(e->tagName(), expected[i].tagName);
        EXPECT_EQ(e->name(), expected[i].name);
    }
    EXPECT_FALSE(doc->allItem(int(expected.size())));
    EXPECT_FALSE(doc->allItem(-1));

    const auto texts = doc->innerTexts({13, 999});
    ASSERT_TRUE(texts);
    ASSERT_EQ(texts->size(), 2u);
    EXPECT_EQ((*texts)[0], QStringLiteral("Seen:"));
    EXPECT_FALSE((*texts)[1]);
}

TEST_F(BrowserAutomation, WrittenValuesReachThePagesOwnListeners)
{
    auto doc = load(*m_browser, test::page("form.html"), QStringLiteral("Form fixture"));
    ASSERT_TRUE(doc);
    auto user = doc->allItem(6);
    auto seen = doc->allItem(14);
    ASSERT_TRUE(user && seen);
    ASSERT_TRUE(user->setValue(QStringLiteral("张三 O'Brien")));
    EXPECT_EQ(seen->innerText(), QStringLiteral("张三 O'Brien"));

    // The batch path: the change listener retitles the page.
    ASSERT_TRUE(doc->setValues({{8, QStringLiteral("note")}, {7, QStringLiteral("pw")}}));
    auto hwnd = m_browser->hwnd();
    ASSERT_TRUE(hwnd);
    EXPECT_TRUE(waitUntil([&] { return windowTitle(*hwnd).startsWith("memo changed: note"); }));
    // An element without a value, and an index past the end, are reported.
    EXPECT_FALSE(doc->setValues({{14, QStringLiteral("x")}}));
    EXPECT_FALSE(doc->setValues({{500, QStringLiteral("x")}}));
}

TEST_F(BrowserAutomation, ActiveElementFollowsTheKeyboardFocus)
{
    auto doc = load(*m_browser, test::page("form.html"), QStringLiteral("Form fixture"));
    ASSERT_TRUE(doc);
    ASSERT_TRUE(m_browser->setVisible(true));
    auto hwnd = m_browser->hwnd();
    ASSERT_TRUE(hwnd);
    ASSERT_TRUE(waitUntil([&] { return mapped(*hwnd); }));
    // Click into the page, then tab into the second box.
    test::xdotool(
        {QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(*hwnd)});
    test::xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), QString::number(*hwnd),
                   QStringLiteral("600"), QStringLiteral("600"), QStringLiteral("click"),
                   QStringLiteral("1")});
    test::xdotool({QStringLiteral("key"), QStringLiteral("Tab"), QStringLiteral("Tab")});
    EXPECT_TRUE(waitUntil([&] {
        auto e = doc->activeElement();
        return e && e->name() == QStringLiteral("secret");
    }));
    auto e = doc->activeElement();
    ASSERT_TRUE(e);
    EXPECT_EQ(e->tagName(), QStringLiteral("INPUT"));
    EXPECT_EQ(e->type(), QStringLiteral("password"));
}

TEST_F(BrowserAutomation, WriteReplacesThePageAndKeepsTheDocument)
{
    auto doc = load(*m_browser, test::page("form.html"), QStringLiteral("Form fixture"));
    ASSERT_TRUE(doc);
    auto old = doc->allItem(6);
    ASSERT_TRUE(old);
    ASSERT_TRUE(doc->write(QStringLiteral("<html><head><title>Written</title></head><body>"
                                          "<p>one</p><input name='q'></body></html>")));
    EXPECT_EQ(doc->allLength(), 6);
    auto q = doc->allItem(5);
    ASSERT_TRUE(q);
    EXPECT_EQ(q->name(), QStringLiteral("q"));
    // The element of the page that was replaced is gone, not empty.
    EXPECT_FALSE(old->name());
    auto hwnd = m_browser->hwnd();
    EXPECT_TRUE(waitUntil([&] { return windowTitle(*hwnd).startsWith("Written - "); }));
}

TEST_F(BrowserAutomation, ADocumentLeftByNavigationIsGone)
{
    auto doc = load(*m_browser, test::page("form.html"), QStringLiteral("Form fixture"));
    ASSERT_TRUE(doc);
    auto user = doc->allItem(6);
    ASSERT_TRUE(user);
    // Navigate starts loading and answers at once; the old document then goes.
    load(*m_browser, test::page("untitled.html"), test::page("untitled.html"));
    EXPECT_FALSE(user->tagName());
    EXPECT_FALSE(doc->allLength());
    EXPECT_FALSE(doc->allInfo());
    auto now = m_browser->document();
    ASSERT_TRUE(now);
    EXPECT_EQ(now->allLength(), 4);
}

TEST_F(BrowserAutomation, DocumentTypeNamesTheKindOfContent)
{
    QTemporaryDir dir;
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    const QString png = dir.filePath(QStringLiteral("dot.png"));
    ASSERT_TRUE(image.save(png));
    const struct {
        QString path;
        QString title;
        QString type;
    } cases[] = {
        {test::page("form.html"), QStringLiteral("Form fixture"), QStringLiteral("HTMLDocument")},
        {QStringLiteral(PANDREL_APPDIR "/blank.htt"), QString(), QStringLiteral("HTMLDocument")},
        {test::page("plain.txt"), test::page("plain.txt"), QStringLiteral("TextDocument")},
        {png, QStringLiteral("dot.png"), QStringLiteral("ImageDocument")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        ASSERT_TRUE(m_browser->navigate(c.path));
        EXPECT_TRUE(waitUntil([&] {
            auto doc = m_browser->document();
            return doc && doc->typeName() == c.type;
        }));
    }
}

TEST_F(BrowserAutomation, AClosedWindowAnswersErrors)
{
    auto other = m_access->createBrowser();
    ASSERT_TRUE(other);
    auto doc = load(*other, test::page("form.html"), QStringLiteral("Form fixture"));
    ASSERT_TRUE(doc);
    const auto before = m_access->shellWindowCount();
    // Its creator lets go of a browser nobody showed: the window goes.
    other.reset();
    EXPECT_TRUE(waitUntil([&] { return !doc->typeName(); }));
    EXPECT_FALSE(doc->allLength());
    EXPECT_FALSE(doc->write(QStringLiteral("<p>x</p>")));
    EXPECT_EQ(m_access->shellWindowCount(), *before - 1);
}

TEST_F(BrowserAutomation, ASecondStartOpensAWindowInTheRunningBrowser)
{
    const auto before = m_access->shellWindowCount();
    ASSERT_TRUE(before);
    // A shipped page by its bare name, started from a folder that lacks it.
    QTemporaryDir elsewhere;
    QProcess second;
    second.setWorkingDirectory(elsewhere.path());
    second.start(test::browserProgram(), {QStringLiteral("online.htt")});
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(m_access->shellWindowCount(), *before + 1);
    auto opened = m_access->shellWindowItem(*before);
    ASSERT_TRUE(opened);
    // It renders as a page: its own title, an HTML document.
    EXPECT_TRUE(waitUntil([&] {
        auto hwnd = opened->hwnd();
        return hwnd &&
               windowTitle(*hwnd) == QStringLiteral("填表样板 - Microsoft Internet Explorer");
    }));
    auto doc = opened->document();
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->typeName(), QStringLiteral("HTMLDocument"));
}

// The page processes the running browser started, found through /proc.
std::vector<pid_t> pageProcessesOf(pid_t browser)
{
    std::map<pid_t, pid_t> parent;
    std::vector<pid_t> renderers;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const pid_t pid = entry.toInt(&number);
        if (!number) continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (!stat.open(QIODevice::ReadOnly) || !cmdline.open(QIODevice::ReadOnly)) continue;
        // "pid (comm) state ppid ...": the name may hold blanks, the ')' ends it.
        const QByteArray s = stat.readAll();
        const QList<QByteArray> rest = s.mid(s.lastIndexOf(')') + 2).split(' ');
        if (rest.size() > 1) parent[pid] = rest[1].toInt();
        if (cmdline.readAll().contains("--type=renderer")) renderers.push_back(pid);
    }
    std::vector<pid_t> out;
    for (pid_t r : renderers)
        for (pid_t p = r; p > 1 && parent.count(p); p = parent[p])
            if (parent[p] == browser) {
                out.push_back(r);
                break;
            }
    return out;
}

// Raw calls, for answers the client does not wait for.
class StuckPage : public BrowserAutomation {
protected:
    QDBusMessage call(const char* method, const QList<QVariant>& args)
    {
        QDBusMessage m = QDBusMessage::createMethodCall(
            kService, QStringLiteral("/org/pandrel/Browser"), kService, QLatin1String(method));
        m.setArguments(args);
        return m;
    }

    // A barrier: the browser answers calls on one connection in order, so once
    // this later one is answered, it has taken every call sent before it, and
    // any of them it was going to answer at once has been answered.
    void answered()
    {
        const QDBusMessage reply = m_bus.call(call("WindowCount", {}));
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    }

    // Loads the stuck page into the newest window and writes into its box:
    // the page never finishes that write, nor anything asked after it.
    std::vector<QDBusPendingCall> stick(IBrowser& b, std::unique_ptr<IDocument>* loaded = nullptr)
    {
        auto doc = load(b, test::page("stuck.html"), QStringLiteral("Stuck fixture"));
        EXPECT_TRUE(doc);
        const auto count = m_access->shellWindowCount();
        EXPECT_TRUE(count);
        if (!doc || !count) return {};
        const uint window =
            m_bus.call(call("WindowAt", {*count - 1})).arguments().value(0).toUInt();
        const QString token =
            m_bus.call(call("Document", {window})).arguments().value(0).toString();
        const auto info = doc->allInfo();
        int box = -1;
        for (int i = 0; info && i < int(info->size()); ++i)
            if ((*info)[std::size_t(i)].tagName == QLatin1String("INPUT")) box = i;
        EXPECT_GE(box, 0);
        std::vector<QDBusPendingCall> pending;
        pending.push_back(
            m_bus.asyncCall(call("SetValues", {window, token, QVariant::fromValue(QList<int>{box}),
                                               QStringList{QStringLiteral("x")}}),
                            300000));
        answered();
        pending.push_back(m_bus.asyncCall(call("ContextMenuEntries", {window, 10, 10}), 300000));
        answered();
        QCoreApplication::processEvents();
        for (const auto& p : pending)
            EXPECT_FALSE(p.isFinished());
        if (loaded) *loaded = std::move(doc);
        return pending;
    }

    // Every call answered with Gone soon, not at the bus timeout.
    static void expectGone(std::vector<QDBusPendingCall>& pending)
    {
        for (auto& p : pending) {
            ASSERT_TRUE(waitUntil([&] { return p.isFinished(); }, 20000));
            EXPECT_TRUE(p.isError());
            EXPECT_EQ(p.error().name(), QStringLiteral("org.pandrel.Browser.Error.Gone"));
        }
    }

    const QString kService = QStringLiteral("org.pandrel.Browser");
    QDBusConnection m_bus = QDBusConnection::sessionBus();
};

TEST_F(StuckPage, WhenThePagesProcessEndsCallsFailAtOnceUntilALoadStartsAgain)
{
    std::unique_ptr<IDocument> doc;
    auto pending = stick(*m_browser, &doc);
    ASSERT_EQ(pending.size(), 2u);
    const pid_t browser = pid_t(m_bus.interface()->servicePid(kService).value());
    const auto pages = pageProcessesOf(browser);
    ASSERT_FALSE(pages.empty());
    for (pid_t p : pages)
        ::kill(p, SIGKILL);
    expectGone(pending);

    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(doc);
    EXPECT_FALSE(doc->allLength());
    EXPECT_FALSE(doc->allInfo());
    EXPECT_LT(clock.elapsed(), 20000);

    // A new address brings a new page process, and the window works again.
    auto again = load(*m_browser, test::page("form.html"), QStringLiteral("Form fixture"));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->allLength(), 16);
}

TEST_F(StuckPage, WhenTheWindowClosesWaitingCallsFailAtOnce)
{
    auto other = m_access->createBrowser();
    ASSERT_TRUE(other);
    auto pending = stick(*other);
    ASSERT_EQ(pending.size(), 2u);
    // Its creator lets go of a browser nobody showed: the window goes.
    other.reset();
    expectGone(pending);
}

} // namespace
} // namespace pandrel
