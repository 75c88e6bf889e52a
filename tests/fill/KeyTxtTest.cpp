/*
 * Drives the filling of one focused form box and the learning of its name, with fakes for the
 * settings, windows, browser, message boxes and component runtime. Rig seeds the store, puts one
 * browser window in front and registers the finder and a recording tip dialog; a case then focuses
 * a node, calls tagBack, and reads the node, the Tag lists and the tip counter. The LearnTag,
 * RemoveTag and StripBlank cases call TagMod and KeyTxt directly, without a Rig. In both parts a
 * name list is text enclosed in bars, and a lone bar is the empty list.
 */
#include "DeepIdx/Tessik/KeyTxt.h"
#include "DeepIdx/Tessik/TagMod.h"
#include "components/Plenvo/Fillin.h"
#include "components/Scoutel/FindIE.h"
#include "fakes/FakeBrowserAccess.h"
#include "fakes/FakeComponentRuntime.h"
#include "fakes/FakeMessageBoxes.h"
#include "fakes/FakeSettingsStore.h"
#include "fakes/FakeWindowSystem.h"
#include "platform/ClassIds.h"

#include <gtest/gtest.h>

#include <functional>

namespace pandrel {
namespace {

using namespace test;

constexpr WindowId kBrowserWindow = 0x600001;

// A user with profile 1 current, the first-run marker and one browser window
// whose focused element each case chooses. The tip dialog is a recording stand-in.
struct Rig {
    FakeSettingsStore store;
    FakeWindowSystem windows;
    FakeBrowserAccess browsers;
    FakeMessageBoxes messages;
    FakeComponentRuntime runtime;
    std::shared_ptr<FakeBrowserState> browser;
    int tipsShown = 0;

    Rig()
    {
        // With this entry blank no box is filled, as a row of the does-nothing table shows, so
        // each rig starts with it set.
        store.set("Tag", "RegAlready", "RegAlready");
        // All 22 lists start empty, so one learned name is the whole list afterwards: learning
        // nick turns "|" into "|nick|".
        for (int k = 1; k <= 22; ++k)
            store.set("Tag", QString::number(k), "|");
        // A blank Flag makes tagBack write an empty text instead of the stored value, so the
        // filling cases need it set.
        store.set("WebInfo", "Flag", "1");
        // Each value names its own field, so a value taken from the wrong field shows up: field 8
        // holds v8. Field 15 is skipped here because it is stored in protected form below.
        for (int k = 1; k <= 22; ++k)
            if (k != 15) store.set("WebInfo1", QString::number(k), QStringLiteral("v%1").arg(k));
        // The password case expects the clear text back in the box, which proves that field 15 is
        // read through the protected path.
        store.setProtected("WebInfo1", "15", "secret");
        // The browser is found by its title: the does-nothing table cuts the title to its first
        // word and expects no fill.
        windows.addFront(kBrowserWindow, QStringLiteral("登录 - Microsoft Internet Explorer"));
        browser = browsers.addShellWindow(kBrowserWindow);
        // The factories capture this, and services() hands out pointers to members, so a Rig must
        // be used in place; a copy would still refer to the first one.
        runtime.add("Scoutel.FindIE", clsid::FindIE,
                    [this] { return ComPtr<>(new FindIE(services())); });
        runtime.add("Hintara.AFDlg", clsid::AFDlg,
                    [this] { return ComPtr<>(new RecordingComponent(services(), &tipsShown)); });
    }
    Services services()
    {
        Services s;
        s.settings = &store;
        s.windows = &windows;
        s.browser = &browsers;
        s.messages = &messages;
        s.runtime = &runtime;
        return s;
    }
    FakePage& page() { return *browser->page; }
    // Adds a node on each call and makes it the active one; a node focused earlier stays on the
    // page without the focus.
    void focus(FakeNode node) { page().activeIndex = page().add(std::move(node)); }
    // Needs a focused node: an activeIndex of -1 would turn into a huge index in the cast.
    FakeNode& focused() { return page().nodes[std::size_t(page().activeIndex)]; }
    // Makes a new KeyTxt for each call, so anything that carries over between two calls does so
    // through the fakes. The default word is the accepted one; only the refusal cases pass
    // another. A failed ASSERT here leaves this helper, not the test that called it.
    void tagBack(short index, const QString& word = QStringLiteral(PANDREL_CHECK_WORD))
    {
        ComPtr<> obj(new KeyTxt(services()));
        IKeyTxt* k = obj.as<IKeyTxt>(IID_IKeyTxt);
        ASSERT_NE(k, nullptr);
        k->TagBack(index, word);
    }
};

// One focused element and what tagBack must do with it. The box and the list are judged
// separately, because a box without a usable name is filled but teaches nothing.
struct FocusCase {
    const char* what;
    FakeNode focus;
    short index;
    const char* filled;  // nullptr: untouched
    const char* learned; // the list of field index after the call; nullptr: no list changed
    bool tip;
};

class TagBackTest : public ::testing::TestWithParam<FocusCase> {};

TEST_P(TagBackTest, FillsTextBoxesAndLearnsTheirNamesElseShowsTheTip)
{
    const FocusCase& c = GetParam();
    Rig rig;
    rig.focus(c.focus);
    // Taken once the page is set up and before the call, so the comparison covers the whole store
    // and also catches a write to a key the case does not name.
    const auto before = rig.store.all();
    rig.tagBack(c.index);

    // An untouched box is checked by its written flag, since a write of empty text would leave the
    // same value as no write.
    if (c.filled)
        EXPECT_EQ(rig.focused().value, QString::fromUtf8(c.filled)) << c.what;
    else
        EXPECT_FALSE(rig.focused().written) << c.what;
    if (c.learned)
        EXPECT_EQ(rig.store.get("Tag", QString::number(c.index)), QString::fromUtf8(c.learned))
            << c.what;
    else
        EXPECT_EQ(rig.store.all(), before) << c.what;
    EXPECT_EQ(rig.tipsShown, c.tip ? 1 : 0) << c.what;
}

// Text and password inputs are filled, and so is an input without a type; the other elements only
// bring up the tip. In the NickName row the type TEXT still counts as text, index 20 puts v20 in
// the box, and the name is learned in lower case, so list 20 becomes "|nickname|". A name made of
// ordinary and ideographic spaces counts as no name.
INSTANTIATE_TEST_SUITE_P(
    Focus, TagBackTest,
    ::testing::Values(
        FocusCase{"text input", FakeNode("INPUT", "nick", "text"), 8, "v8", "|nick|", false},
        FocusCase{"upper-case name stored lower", FakeNode("INPUT", "NickName", "TEXT"), 20, "v20",
                  "|nickname|", false},
        FocusCase{"password box gets the clear password", FakeNode("INPUT", "pw", "password"), 15,
                  "secret", "|pw|", false},
        FocusCase{"type missing counts as text", FakeNode("INPUT", "q", ""), 3, "v3", "|q|", false},
        FocusCase{"input without a name", FakeNode("INPUT", "", "text"), 8, "v8", nullptr, false},
        FocusCase{"name of blanks only", FakeNode("INPUT", QStringLiteral(" \u3000 "), "text"), 8,
                  "v8", nullptr, false},
        FocusCase{"text area", FakeNode("TEXTAREA", "comments"), 4, nullptr, nullptr, true},
        FocusCase{"selection list", FakeNode("SELECT", "city"), 9, nullptr, nullptr, true},
        FocusCase{"check box", FakeNode("INPUT", "agree", "checkbox"), 9, nullptr, nullptr, true},
        FocusCase{"push button", FakeNode("INPUT", "go", "submit"), 9, nullptr, nullptr, true},
        FocusCase{"page body", FakeNode("BODY"), 9, nullptr, nullptr, true}));

TEST(TagBack, LearnedNameIsRecognisedByTheNextWholeFormFill)
{
    Rig rig;
    rig.focus(FakeNode("INPUT", "f_qq", "text"));
    rig.tagBack(16);
    // Clears what tagBack just wrote, so the v16 checked at the end can only come from the whole
    // form fill.
    rig.focused().value.clear();
    rig.focused().written = false;

    // No method is called on the object: making it and dropping it is enough to fill the form. It
    // finds f_qq in list 16, where tagBack put it, and so picks v16.
    ComPtr<Fillin> fill(new Fillin(rig.services()));
    fill.reset();
    EXPECT_EQ(rig.focused().value, QStringLiteral("v16"));
}

// A change to a working rig, or a wrong argument, that must stop tagBack before it has any effect.
struct NothingCase {
    const char* what;
    // Runs after the text box has the focus and before the store is copied, so changes it makes to
    // the store do not count as learning.
    std::function<void(Rig&)> arrange;
    short index;
    const char* word;
};

class TagBackDoesNothingTest : public ::testing::TestWithParam<NothingCase> {};

TEST_P(TagBackDoesNothingTest, NoFillNoLearningNoTip)
{
    const NothingCase& c = GetParam();
    Rig rig;
    rig.focus(FakeNode("INPUT", "nick", "text"));
    // Kept before arrange runs, because one row sets activeIndex to -1 and focused() could then no
    // longer reach the box.
    const std::size_t box = std::size_t(rig.page().activeIndex);
    c.arrange(rig);
    const auto before = rig.store.all();
    rig.tagBack(c.index, QString::fromLatin1(c.word));
    EXPECT_FALSE(rig.page().nodes[box].written) << c.what;
    EXPECT_EQ(rig.store.all(), before) << c.what;
    EXPECT_EQ(rig.tipsShown, 0) << c.what;
    EXPECT_TRUE(rig.messages.shown.empty()) << c.what;
}

// The check word must match as a whole: a different word fails, and so does the right one with an
// x added. Numbers 0 and 23 lie just outside the valid fields 1 to 22.
INSTANTIATE_TEST_SUITE_P(
    Nothing, TagBackDoesNothingTest,
    ::testing::Values(
        NothingCase{"wrong caller check word", [](Rig&) {}, 8, "wrong!!"},
        NothingCase{"check word with a character more", [](Rig&) {}, 8, PANDREL_CHECK_WORD "x"},
        NothingCase{"no browser window",
                    [](Rig& r) { r.windows.find(kBrowserWindow)->title = "登录"; }, 8,
                    PANDREL_CHECK_WORD},
        NothingCase{"no first-run marker: a new browser without focus",
                    [](Rig& r) { r.store.set("Tag", "RegAlready", ""); }, 8, PANDREL_CHECK_WORD},
        NothingCase{"nothing focused", [](Rig& r) { r.page().activeIndex = -1; }, 8,
                    PANDREL_CHECK_WORD},
        NothingCase{"field number 0", [](Rig&) {}, 0, PANDREL_CHECK_WORD},
        NothingCase{"field number 23", [](Rig&) {}, 23, PANDREL_CHECK_WORD}));

// The field menu's choice made in a browser that names its tab: the focused
// box of that tab is filled and its name learned; the frontmost window's
// focused box stays as it was.
TEST(TagBack, FillsTheFocusedBoxOfTheNamedWindow)
{
    Rig r;
    r.focus(FakeNode(QStringLiteral("INPUT"), QStringLiteral("front"), QStringLiteral("text")));
    const QString bridge = QStringLiteral("org.pandrel.Browser.Bridge.p3");
    auto named = r.browsers.addNamedWindow(bridge, 0x80000010u);
    // The mixed-case name also shows the lower-casing on this path: ZZnamed is learned as zznamed.
    named->page->activeIndex = named->page->input(QStringLiteral("ZZnamed"));
    // Has to be a named local, so that it is still alive while tagBack runs and looks for its
    // browser.
    const ScopedBrowserTarget target(&r.browsers, BrowserTarget{bridge, 0x80000010u});
    r.tagBack(11);
    EXPECT_EQ(named->page->nodes[0].value, QStringLiteral("v11"));
    EXPECT_EQ(r.store.get("Tag", "11"), QStringLiteral("|zznamed|"));
    EXPECT_FALSE(r.focused().written);
}

TEST(TagBack, WrongCheckWordNeverTouchesTheBrowser)
{
    Rig rig;
    rig.tagBack(8, QStringLiteral("nothing"));
    // Asks for more than an unfilled box: the word must be refused before a component is made and
    // before the shell windows are listed.
    EXPECT_TRUE(rig.runtime.created.isEmpty());
    EXPECT_EQ(rig.browsers.shellListReads, 0);
}

TEST(TagBack, MissingFlagClearsTheFocusedBox)
{
    Rig rig;
    rig.store.set("WebInfo", "Flag", "");
    rig.focus(FakeNode("INPUT", "nick", "text"));
    // Gives the box some text first, so the test can tell a write of empty text from no write at
    // all.
    rig.focused().value = QStringLiteral("typed");
    rig.tagBack(8);
    EXPECT_TRUE(rig.focused().written);
    EXPECT_EQ(rig.focused().value, QString());
}

TEST(TagBack, FailedWriteStillLearns)
{
    Rig rig;
    rig.focus(FakeNode("INPUT", "nick", "text"));
    // Learning does not depend on the write: the name goes into list 8 even though the value could
    // not be set.
    rig.focused().writeFails = true;
    rig.tagBack(8);
    EXPECT_EQ(rig.store.get("Tag", "8"), QStringLiteral("|nick|"));
}

// Lists missing from the first map start as "|", so a row spells out only the lists that matter to
// it.
struct LearnCase {
    const char* what;
    std::map<int, QString> lists; // before
    const char* name;
    short field;
    std::map<int, QString> expected; // after; lists not named keep their value
};

class LearnTagTest : public ::testing::TestWithParam<LearnCase> {};

TEST_P(LearnTagTest, NameEndsUpOnlyAtTheEndOfItsField)
{
    const LearnCase& c = GetParam();
    FakeSettingsStore store;
    FakeMessageBoxes messages;
    for (int k = 1; k <= 22; ++k)
        store.set("Tag", QString::number(k),
                  c.lists.count(k) ? c.lists.at(k) : QStringLiteral("|"));
    TagMod tags(&store, &messages);
    tags.LearnTag(QString::fromUtf8(c.name), c.field);
    for (int k = 1; k <= 22; ++k) {
        // The wanted text is the expected entry if there is one, else the starting one, else "|".
        // All 22 lists are compared, so a change to an unrelated list fails too.
        QString want = c.lists.count(k) ? c.lists.at(k) : QStringLiteral("|");
        if (c.expected.count(k)) want = c.expected.at(k);
        EXPECT_EQ(store.get("Tag", QString::number(k)), want) << c.what << ": list " << k;
    }
    EXPECT_EQ(store.applyCalls, 1) << c.what << ": the 22 lists are saved together";
    EXPECT_TRUE(messages.shown.empty()) << c.what;
}

// Learning takes the name out of the lists that hold it and appends it to its own. In the first
// row "|a|nick|b|" shrinks to "|a|b|" and "|c|" grows to "|c|nick|". Entries match only between
// bars, so username, xname and namex survive the learning of name.
INSTANTIATE_TEST_SUITE_P(
    Learn, LearnTagTest,
    ::testing::Values(
        LearnCase{"moves from field 8 to the end of field 10",
                  {{8, "|a|nick|b|"}, {10, "|c|"}},
                  "nick",
                  10,
                  {{8, "|a|b|"}, {10, "|c|nick|"}}},
        LearnCase{"learned again for its field moves to the end",
                  {{10, "|nick|c|"}},
                  "nick",
                  10,
                  {{10, "|c|nick|"}}},
        LearnCase{
            "username survives learning name", {{8, "|username|"}}, "name", 10, {{10, "|name|"}}},
        LearnCase{"only a whole entry is removed",
                  {{3, "|xname|namex|name|"}},
                  "name",
                  4,
                  {{3, "|xname|namex|"}, {4, "|name|"}}},
        LearnCase{"a name with a blank inside", {}, "contact me", 22, {{22, "|contact me|"}}},
        LearnCase{"a list never written starts as the empty list",
                  {{5, ""}},
                  "firm",
                  5,
                  {{5, "|firm|"}}}));

TEST(LearnTag, FullListShowsTheMessageAndChangesNoList)
{
    FakeSettingsStore store;
    FakeMessageBoxes messages;
    QString full = QStringLiteral("|");
    // Grows the list with distinct entries, n1, n4, n7, n10 and so on, until it holds at least 250
    // characters; the cut to 249 plus a closing bar then makes it exactly 250.
    while (full.size() < 250)
        full += QStringLiteral("n%1|").arg(full.size());
    full = full.left(249) + QStringLiteral("|");
    ASSERT_EQ(full.size(), 250);
    for (int k = 1; k <= 22; ++k)
        store.set("Tag", QString::number(k), "|");
    store.set("Tag", "7", full);
    // The name already stands in list 8, so removing it before the length check would show up as a
    // changed store.
    store.set("Tag", "8", "|abcd|x|");
    const auto before = store.all();

    TagMod tags(&store, &messages);
    tags.LearnTag(QStringLiteral("abcd"), 7); // 250 + 5 characters

    EXPECT_EQ(store.all(), before);
    EXPECT_EQ(store.applyCalls, 0);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].title, QStringLiteral("Tessik"));
    EXPECT_EQ(messages.shown[0].text,
              QStringLiteral(
                  "本程序无法增加新的识别符，请到 https://pandrel.example.org 了解更多信息。"));
    EXPECT_EQ(messages.shown[0].buttons, MsgButtons::Ok);
    EXPECT_EQ(messages.shown[0].icon, MsgIcon::None);

    // The name and its bar add 4 to 250, which is accepted, while 255 was refused above. The
    // earlier refusal does not stop the same object from learning afterwards.
    tags.LearnTag(QStringLiteral("abc"), 7); // 254 characters still fit
    EXPECT_EQ(store.get("Tag", "7").size(), 254);
}

TEST(RemoveTag, WholeEntriesOnlyFirstOccurrence)
{
    const struct {
        const char* list;
        const char* name;
        const char* out;
    } cases[] = {
        {"|a|b|a|", "a", "|b|a|"}, {"|ab|ba|", "a", "|ab|ba|"}, {"|", "a", "|"}, {"", "a", ""},
        {"|a|", "a", "|"},         {"|x|电话|", "电话", "|x|"},
    };
    // Only the first match goes, so "|a|b|a|" keeps its last a, and a inside ab or ba is no match.
    // An empty text stays empty and does not become "|".
    for (const auto& c : cases)
        EXPECT_EQ(TagMod::RemoveTag(QString::fromUtf8(c.list), QString::fromUtf8(c.name)),
                  QString::fromUtf8(c.out))
            << c.list << " " << c.name;
}

TEST(StripBlank, RemovesOrdinaryAndIdeographicSpacesOnly)
{
    // The tab stays, as only the two kinds of space are removed. The escape takes exactly four hex
    // digits, so the b after it is a letter of its own.
    EXPECT_EQ(KeyTxt::StripBlank(QStringLiteral(" a\u3000b c\t")), QStringLiteral("abc\t"));
    EXPECT_EQ(KeyTxt::StripBlank(QStringLiteral(" \u3000 ")), QString());
}

} // namespace
} // namespace pandrel
