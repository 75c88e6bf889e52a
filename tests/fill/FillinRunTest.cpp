/*
 * Runs whole fills against fake settings, windows and browsers and then looks at which page
 * elements were written. World holds a setup in which a fill succeeds, a case's arrange function
 * changes it, and releasing the Fillin does the work, so results are read after the object is
 * gone. Page cases state the values written, no-fill cases the conditions that leave the page
 * alone, and log cases the line that gives the reason. Where a test goes through both walks, batch
 * and element by element, the same outcome is expected of each.
 */
#include "components/Plenvo/Fillin.h"
#include "fakes/FakeBrowserAccess.h"
#include "fakes/FakeSettingsStore.h"
#include "fakes/FakeWindowSystem.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>

namespace pandrel {
namespace {

using test::FakeBrowserAccess;
using test::FakeBrowserState;
using test::FakeNode;
using test::FakePage;
using test::FakeSettingsStore;
using test::FakeWindowSystem;

// This number and the service name below are also written out in the expected lines of logCases,
// so a change here has to be made there too.
constexpr WindowId kBrowserWindow = 0x400001;
const QString kBridge = QStringLiteral("org.pandrel.Browser.Bridge.p1");

// A user with profile 1 current and one browser window in front.
struct World {
    FakeSettingsStore store;
    FakeWindowSystem windows;
    FakeBrowserAccess browsers;
    // Shared with the fake browser's shell window list, so a change made through target is what
    // the next run sees.
    std::shared_ptr<FakeBrowserState> target;

    World()
    {
        store.set(QStringLiteral("WebInfo"), QStringLiteral("Flag"), QStringLiteral("1"));
        // Field k holds the text vk, so a value found in the page tells which field was
        // recognised: v12 means field 12. Field 15 is left out because it is stored in protected
        // form, and a fill has to write its clear text.
        for (int k = 1; k <= 22; ++k)
            if (k != 15)
                store.set(QStringLiteral("WebInfo1"), QString::number(k),
                          QStringLiteral("v%1").arg(k));
        store.setProtected(QStringLiteral("WebInfo1"), QStringLiteral("15"),
                           QStringLiteral("secret"));
        // Each addFront puts its window before the earlier ones, so the browser ends up in front
        // of the terminal. The title's ending is what marks the second window as a browser.
        windows.addFront(0x200001, QStringLiteral("Terminal"));
        windows.addFront(kBrowserWindow, QStringLiteral("注册 - Microsoft Internet Explorer"));
        target = browsers.addShellWindow(kBrowserWindow);
    }
    // The pointers lead into this World, which therefore has to outlive any Fillin built from
    // them.
    Services services()
    {
        Services s;
        s.settings = &store;
        s.windows = &windows;
        s.browser = &browsers;
        return s;
    }
    void fill(Fillin::Walk walk = Fillin::Walk::Batch)
    {
        ComPtr<Fillin> f(new Fillin(services()));
        // Has to come before reset(), which starts the run and leaves no object to configure.
        f->setWalk(walk);
        f.reset(); // the last release runs the fill
    }
    FakePage& page() { return *target->page; }
};

// What a page case expects: element index → value written (absent: untouched).
struct PageCase {
    const char* what;
    std::function<void(World&)> arrange;
    // Indexes count all elements of the page, captions and containers included, and not just the
    // boxes.
    std::map<int, QString> expected;
};

std::vector<PageCase> pageCases()
{
    return {
        {"names from the built-in lists, any letter case",
         [](World& w) {
             w.page().input(QStringLiteral("email"));
             // isTagIdx compares letter case exactly, so this box gets v8 only because its name is
             // lowered before the lookup.
             w.page().input(QStringLiteral("UserName"), QStringLiteral("Text"));
             w.page().textArea(QStringLiteral("comments"));
             w.page().input(QStringLiteral("contact name"));
         },
         {{0, "v11"}, {1, "v8"}, {2, "v4"}, {3, "v10"}}},
        {"password type filled with the clear protected value",
         [](World& w) { w.page().input(QStringLiteral("password"), QStringLiteral("password")); },
         {{0, "secret"}}},
        {"non-text inputs and selection lists never touched",
         [](World& w) {
             // All of them carry the known name email, so only the type can keep them from being
             // filled.
             for (const char* t :
                  {"radio", "checkbox", "hidden", "submit", "reset", "button", "image", "file"})
                 w.page().input(QStringLiteral("email"), QLatin1String(t));
             w.page().add(FakeNode(QStringLiteral("SELECT"), QStringLiteral("city")));
         },
         {}},
        {"input without a name never filled, even behind a caption",
         [](World& w) {
             // This caption stands for field 12 and would fit the input behind it; the empty name
             // alone rules the input out.
             w.page().cell(QStringLiteral("电话："));
             w.page().input(QString());
         },
         {}},
        {"text area by name only, never by caption",
         [](World& w) {
             w.page().cell(QStringLiteral("电话："));
             // remarks is in no name list and stays untouched although 电话 stands right before it.
             // tel is filled through its own name.
             w.page().textArea(QStringLiteral("remarks"));
             w.page().textArea(QStringLiteral("tel"));
         },
         {{2, "v12"}}},
        {"caption cell two steps back in a table row",
         [](World& w) {
             // The row is element 0 and its text repeats the caption. The input at 3 passes over
             // the empty cell at 2 and finds 电话 at 1.
             w.page().add(FakeNode(QStringLiteral("TR"), {}, {}, QStringLiteral("电话：\t")));
             w.page().cell(QStringLiteral("电话："));
             w.page().cell(QString());
             w.page().input(QStringLiteral("f_0012"));
         },
         {{3, "v12"}}},
        {"two inputs behind one caption: the second gives up",
         [](World& w) {
             w.page().cell(QStringLiteral("联系人："));
             w.page().input(QStringLiteral("x1"));
             // The look-back from x2 meets x1 before it reaches the caption, and an input ends the
             // look-back. Otherwise one caption would fill two boxes.
             w.page().input(QStringLiteral("x2"));
         },
         {{1, "v10"}}},
        {"a container's whole text: the lowest field with a word wins",
         [](World& w) {
             // 电话 (field 12) comes before 城市 (field 9) in this text, but the field number decides
             // and not the position, so v9 is written.
             w.page().add(FakeNode(QStringLiteral("FORM"), {}, {},
                                   QStringLiteral("请填写 电话 和 城市 然后提交")));
             w.page().input(QStringLiteral("q"));
         },
         {{1, "v9"}}},
        {"look-back reads element i-4 and no further",
         [](World& w) {
             w.page().cell(QStringLiteral("电话"));
             w.page().cell(QStringLiteral("传真"));
             // A blank and a colon strip down to nothing, so these cells count as empty. The input
             // at 5 passes over 4, 3 and 2 and takes 传真 at 1.
             for (int n = 0; n < 3; ++n)
                 w.page().cell(QStringLiteral(" ： "));
             w.page().input(QStringLiteral("a")); // i-4 is 传真
             w.page().cell(QStringLiteral("电话"));
             // Elements 7 to 10 use up the four steps of the input at 11, which leaves 电话 at 6 out
             // of reach.
             for (int n = 0; n < 4; ++n)
                 w.page().cell(QString());
             w.page().input(QStringLiteral("b")); // 电话 stands at i-5
         },
         {{5, "v13"}}},
        {"look-back at the first element and through unreadable texts",
         [](World& w) {
             // Nothing stands before element 0, so its look-back has to stop at the start of the
             // page instead of asking for a negative index.
             w.page().input(QStringLiteral("first"));
             w.page().cell(QStringLiteral("城市"));
             FakeNode broken(QStringLiteral("TD"));
             // A text that cannot be read counts as empty and does not end the look-back: the
             // input at 3 passes over 2 and takes 城市 at 1.
             broken.innerTextFails = true;
             w.page().add(broken);
             w.page().input(QStringLiteral("second"));
         },
         {{3, "v9"}}},
        {"empty profile value clears a recognised box",
         [](World& w) {
             // fax is field 13. An empty value is still written, so the old text must go; skipping
             // the write would leave it in the box.
             w.store.set(QStringLiteral("WebInfo1"), QStringLiteral("13"), QString());
             w.page().input(QStringLiteral("fax"));
             w.page().nodes.back().value = QStringLiteral("old");
         },
         {{0, ""}}},
        {"custom caption from the profile's label, blanks and colons ignored",
         [](World& w) {
             // Label and caption are both stripped before they are compared: "QQ 号码:" and "QQ号码："
             // each come down to QQ号码.
             w.store.set(QStringLiteral("WebInfo1"), QStringLiteral("difi16"),
                         QStringLiteral("QQ 号码:"));
             w.store.set(QStringLiteral("WebInfo1"), QStringLiteral("difi17"), QString());
             w.page().cell(QStringLiteral("QQ号码："));
             w.page().input(QStringLiteral("qq"));
         },
         {{1, "v16"}}},
        {"learned name counts with the first-run marker",
         [](World& w) {
             w.store.set(QStringLiteral("Tag"), QStringLiteral("RegAlready"),
                         QStringLiteral("RegAlready"));
             // email is also a built-in name of field 11. The learned list of field 17 comes
             // first, so both boxes get v17.
             w.store.set(QStringLiteral("Tag"), QStringLiteral("17"),
                         QStringLiteral("|mybox|email|"));
             w.page().input(QStringLiteral("MyBox"));
             w.page().input(QStringLiteral("email"));
         },
         {{0, "v17"}, {1, "v17"}}},
        {"boxes a person cannot see stay empty, and an unseen input still ends a look-back",
         [](World& w) {
             // Elements 0 and 1 have names the lists know, so only their being hidden keeps them
             // empty.
             w.page().input(QStringLiteral("email"));
             w.page().nodes.back().shown = false;
             w.page().textArea(QStringLiteral("comments"));
             w.page().nodes.back().shown = false;
             w.page().cell(QStringLiteral("电话："));
             w.page().input(QStringLiteral("unknown"));
             w.page().nodes.back().shown = false;
             // This input at 4 meets the hidden one at 3 before the caption at 2. Were hidden
             // inputs passed over, it would get the phone number meant for the unseen box.
             w.page().input(QStringLiteral("next"));
             w.page().input(QStringLiteral("password"), QStringLiteral("password"));
         },
         {{5, "secret"}}},
        {"learned lists ignored without the marker",
         [](World& w) {
             // The same list as in the marker case, but without RegAlready: mybox is then an
             // unknown name, and email falls back to its built-in field 11.
             w.store.set(QStringLiteral("Tag"), QStringLiteral("17"),
                         QStringLiteral("|mybox|email|"));
             w.page().input(QStringLiteral("mybox"));
             w.page().input(QStringLiteral("email"));
         },
         {{1, "v11"}}},
    };
}

class FillPageTest : public ::testing::TestWithParam<std::size_t> {};

TEST_P(FillPageTest, BatchAndElementWalksWriteWhatTheRulesPredict)
{
    const PageCase c = pageCases()[GetParam()];
    // One World for each walk, arranged alike, because a fill changes the page it works on.
    World batch, single;
    c.arrange(batch);
    c.arrange(single);
    // Arranging a case may itself write the store, so the count is taken afterwards and only a
    // write by a run can raise it.
    const int storeWrites = batch.store.writes + single.store.writes;
    batch.fill(Fillin::Walk::Batch);
    single.fill(Fillin::Walk::ElementByElement);
    EXPECT_EQ(batch.store.writes + single.store.writes, storeWrites)
        << c.what << ": a fill run never writes the store";

    const auto& nodes = batch.page().nodes;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        // An index that the case does not list must not have been written at all. Comparing values
        // would not do, since writing the same text again would go unnoticed.
        auto it = c.expected.find(int(i));
        if (it == c.expected.end())
            EXPECT_FALSE(nodes[i].written) << c.what << ": element " << i;
        else
            EXPECT_EQ(nodes[i].value, it->second) << c.what << ": element " << i;
        EXPECT_EQ(nodes[i].written, single.page().nodes[i].written) << c.what << ": element " << i;
        EXPECT_EQ(nodes[i].value, single.page().nodes[i].value) << c.what << ": element " << i;
    }
    // The limit of three calls holds whatever the number of elements in the case. Together with
    // the ban on single calls it shows that the batch walk does not go through the page one
    // element at a time.
    EXPECT_LE(batch.page().batchCalls, 3) << c.what;
    EXPECT_EQ(batch.page().singleCalls, 0) << c.what;
}

// Range leaves out its end value, so the indexes run from 0 to size - 1 and a new entry in
// pageCases is picked up without a change here.
INSTANTIATE_TEST_SUITE_P(Pages, FillPageTest, ::testing::Range<std::size_t>(0, pageCases().size()));

// Runs that must leave the page alone.
struct NoFillCase {
    const char* what;
    std::function<void(World&)> arrange;
    // Whether the run got as far as reading the shell window list. False means that it ended
    // earlier, at the profile number or at the search for a browser window.
    bool browserTouched;
};

class NoFillTest : public ::testing::TestWithParam<std::size_t> {};

std::vector<NoFillCase> noFillCases()
{
    return {
        {"no Flag", [](World& w) { w.store.set("WebInfo", "Flag", QString()); }, false},
        {"Flag not a number", [](World& w) { w.store.set("WebInfo", "Flag", "abc"); }, false},
        {"Flag 3.5", [](World& w) { w.store.set("WebInfo", "Flag", "3.5"); }, false},
        {"Flag out of 16-bit range", [](World& w) { w.store.set("WebInfo", "Flag", "99999"); },
         false},
        {"Flag 0 means none", [](World& w) { w.store.set("WebInfo", "Flag", "0"); }, false},
        {"no browser window",
         [](World& w) { w.windows.find(kBrowserWindow)->title = QStringLiteral("注册"); }, false},
        {"suffix beyond the 1,023 characters read",
         [](World& w) {
             // The suffix is 30 characters long, so this title has 1,030. Reading 1,023 cuts off
             // the last seven and leaves " - Microsoft Internet E", which is no browser's ending.
             w.windows.find(kBrowserWindow)->title =
                 QString(1000, QLatin1Char('x')) + QStringLiteral(" - Microsoft Internet Explorer");
         },
         false},
        {"document is not HTML",
         [](World& w) { w.page().typeName = QStringLiteral("ShellFolderView"); }, true},
        {"shell entry of another window", [](World& w) { w.target->hwnd = WindowId(0x999); }, true},
        {"shell entry whose handle cannot be read", [](World& w) { w.target->hwnd = std::nullopt; },
         true},
        {"element count cannot be read", [](World& w) { w.page().lengthFails = true; }, true},
    };
}

TEST_P(NoFillTest, NothingIsWritten)
{
    const NoFillCase c = noFillCases()[GetParam()];
    for (Fillin::Walk walk : {Fillin::Walk::Batch, Fillin::Walk::ElementByElement}) {
        World w;
        // This box would be filled in the unchanged World, so what stops the run is the change
        // that arrange makes next.
        w.page().input(QStringLiteral("email"));
        c.arrange(w);
        const int storeWrites = w.store.writes;
        w.fill(walk);
        EXPECT_FALSE(w.page().nodes[0].written) << c.what;
        EXPECT_EQ(w.browsers.shellListReads > 0, c.browserTouched) << c.what;
        EXPECT_EQ(w.store.writes, storeWrites) << c.what << ": a fill run never writes the store";
    }
}

INSTANTIATE_TEST_SUITE_P(Runs, NoFillTest, ::testing::Range<std::size_t>(0, noFillCases().size()));

// What the fill category logs while one of these lives.
class FillLog {
public:
    // qInstallMessageHandler returns the handler it replaces, which is kept so that the destructor
    // can put it back.
    FillLog() : m_previous(qInstallMessageHandler(&FillLog::capture)) { s_lines = &m_lines; }
    ~FillLog()
    {
        qInstallMessageHandler(m_previous);
        s_lines = nullptr;
    }
    const std::vector<std::pair<QtMsgType, QString>>& lines() const { return m_lines; }

private:
    // A Qt message handler is a plain function without user data, so this one is static and
    // reaches the live object through s_lines. Messages of other categories are dropped and not
    // passed on to the previous handler.
    static void capture(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        if (s_lines && context.category && std::strcmp(context.category, "pandrel.fill") == 0)
            s_lines->emplace_back(type, text);
    }
    // One pointer for the whole class, so only one FillLog may live at a time: a second would take
    // over the lines, and its end would set the pointer to null for both.
    static inline std::vector<std::pair<QtMsgType, QString>>* s_lines = nullptr;
    // Declared before m_previous, so the list is already constructed when the initialiser of
    // m_previous installs the handler.
    std::vector<std::pair<QtMsgType, QString>> m_lines;
    QtMessageHandler m_previous;
};

// A run that fills nothing says which step found nothing; a run that fills
// says nothing.
struct LogCase {
    const char* what;
    std::function<void(World&)> arrange;
    const char* line; // null: no line
};

std::vector<LogCase> logCases()
{
    return {
        {"no browser window open",
         [](World& w) { w.windows.find(kBrowserWindow)->title = QStringLiteral("注册"); },
         "no target window: no open window is a browser's, nothing filled"},
        {"shell entry of another window", [](World& w) { w.target->hwnd = WindowId(0x999); },
         "no matching document: no browser entry shows a readable document in window 0x400001, "
         "nothing filled"},
        {"document cannot be read", [](World& w) { w.target->documentFails = true; },
         "no matching document: no browser entry shows a readable document in window 0x400001, "
         "nothing filled"},
        {"document is not HTML",
         [](World& w) { w.page().typeName = QStringLiteral("ShellFolderView"); },
         "no HTML document: window 0x400001 shows a document that is not HTML, nothing filled"},
        {"the page is filled", [](World&) {}, nullptr},
        {"a named window no server shows",
         [](World& w) {
             // No window was added under this name. The run must not turn to the browser window in
             // front instead, although that one could be filled.
             w.browsers.setTarget(BrowserTarget{kBridge, 9});
         },
         "the named window 9 of org.pandrel.Browser.Bridge.p1 is not there, nothing filled"},
        {"a named window showing no HTML",
         [](World& w) {
             w.browsers.addNamedWindow(kBridge, 9)->page->typeName = QStringLiteral("TextDocument");
             w.browsers.setTarget(BrowserTarget{kBridge, 9});
         },
         "the named window 9 of org.pandrel.Browser.Bridge.p1 shows a document that is not HTML, "
         "nothing filled"},
    };
}

class FillLogTest : public ::testing::TestWithParam<std::size_t> {};

TEST_P(FillLogTest, ARunThatFillsNothingLogsOneLineSayingWhy)
{
    const LogCase c = logCases()[GetParam()];
    World w;
    w.page().input(QStringLiteral("email"));
    c.arrange(w);
    // Created after arrange, so that only lines from the run itself are caught.
    FillLog log;
    w.fill();
    // Silence alone is not enough here: the box must also have been written, or a run that did
    // nothing and said nothing would pass.
    if (!c.line) {
        EXPECT_TRUE(log.lines().empty()) << c.what;
        EXPECT_TRUE(w.page().nodes[0].written) << c.what;
        return;
    }
    // Has to be an ASSERT, because the checks below read the first line and an empty list has
    // none.
    ASSERT_EQ(log.lines().size(), 1u) << c.what;
    EXPECT_EQ(log.lines()[0].first, QtInfoMsg) << c.what;
    EXPECT_EQ(log.lines()[0].second.toStdString(), c.line) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Runs, FillLogTest, ::testing::Range<std::size_t>(0, logCases().size()));

// Both pages hold the same box and the back window comes first in the shell list, so a run that
// took the first entry would fill the wrong page.
TEST(FillRun, OnlyTheFrontmostBrowserWindowIsFilled)
{
    World w;
    auto back = w.browsers.addShellWindow(0x500001);
    w.windows.addBack(0x500001, QStringLiteral("旧页 - Microsoft Internet Explorer"));
    // The back window stands first in the shell window list.
    std::swap(w.browsers.shellWindows[0], w.browsers.shellWindows[1]);
    w.page().input(QStringLiteral("email"));
    back->page->input(QStringLiteral("email"));
    w.fill();
    EXPECT_TRUE(w.page().nodes[0].written);
    EXPECT_FALSE(back->page->nodes[0].written);
}

// A request that names its window (a tab of a browser no window walk can
// see) gets that window filled, and neither the frontmost one nor any other;
// with no window system at all too.
TEST(FillRun, ANamedWindowIsFilledInsteadOfTheFrontmost)
{
    for (const bool windowSystem : {true, false}) {
        SCOPED_TRACE(windowSystem ? "with a window system" : "without one");
        World w;
        w.page().input(QStringLiteral("email"));
        auto named = w.browsers.addNamedWindow(kBridge, 0x80000001u);
        // A second window of the same service, so the service name alone cannot pick the right
        // one; the number has to count as well.
        auto other = w.browsers.addNamedWindow(kBridge, 0x80000002u);
        named->page->input(QStringLiteral("email"));
        other->page->input(QStringLiteral("email"));
        // The target holds while this guard lives, which covers the run below. Declared after w,
        // the guard is also gone before the browsers it points to.
        const ScopedBrowserTarget target(&w.browsers, BrowserTarget{kBridge, 0x80000001u});
        Services s = w.services();
        if (!windowSystem) s.windows = nullptr;
        // The temporary is released within this statement, which runs the fill. World::fill would
        // not do, since it takes its own services with the window system set.
        ComPtr<Fillin>(new Fillin(s)).reset();
        EXPECT_EQ(named->page->nodes[0].value, QStringLiteral("v11"));
        EXPECT_FALSE(other->page->nodes[0].written);
        EXPECT_FALSE(w.page().nodes[0].written);
    }
}

TEST(FillRun, FlagWithBlanksAroundSelectsTheProfile)
{
    World w;
    w.store.set(QStringLiteral("WebInfo"), QStringLiteral("Flag"), QStringLiteral(" 2 "));
    // A value unlike v11 shows that the address came from profile 2 and not from profile 1.
    w.store.set(QStringLiteral("WebInfo2"), QStringLiteral("11"), QStringLiteral("b@example.org"));
    w.page().input(QStringLiteral("email"));
    w.fill();
    EXPECT_EQ(w.page().nodes[0].value, QStringLiteral("b@example.org"));
}

TEST(FillRun, PageOfFortyThousandElementsIsFilledToTheEnd)
{
    for (Fillin::Walk walk : {Fillin::Walk::Batch, Fillin::Walk::ElementByElement}) {
        World w;
        // With the two elements added below the page has 40,000, more than a signed 16-bit index
        // can count (32,767). The last one, 39999, takes its caption from 39998, so the look-back
        // must work up there too.
        for (int i = 0; i < 39998; ++i)
            w.page().cell(QStringLiteral("x"));
        w.page().cell(QStringLiteral("电话："));
        w.page().input(QStringLiteral("unknown_phone"));
        // Replaces one of the filler cells, so the indexes behind it stay as they are.
        w.page().nodes[100] =
            FakeNode(QStringLiteral("INPUT"), QStringLiteral("email"), QStringLiteral("text"));
        w.fill(walk);
        EXPECT_EQ(w.page().nodes[39999].value, QStringLiteral("v12"));
        EXPECT_EQ(w.page().nodes[100].value, QStringLiteral("v11"));
    }
}

TEST(FillRun, FailedWriteLeavesTheElementAndTheWalkGoesOn)
{
    for (Fillin::Walk walk : {Fillin::Walk::Batch, Fillin::Walk::ElementByElement}) {
        World w;
        w.page().input(QStringLiteral("email"));
        w.page().nodes[0].writeFails = true;
        w.page().nodes[0].value = QStringLiteral("old");
        // Stands behind the box that refuses its value, so it gets v12 only if the walk goes on
        // after the failure.
        w.page().input(QStringLiteral("tel"));
        w.fill(walk);
        EXPECT_EQ(w.page().nodes[0].value, QStringLiteral("old"));
        EXPECT_EQ(w.page().nodes[1].value, QStringLiteral("v12"));
    }
}

} // namespace
} // namespace pandrel
