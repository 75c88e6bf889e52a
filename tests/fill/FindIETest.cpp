/*
 * Builds a FindIE over fake services and reads its two answers: IEexist tells whether a usable
 * browser is open, and IEnow gives the browser to work with, either that one or a newly created
 * one. The table cases vary the marker in the store, the windows and the shell entries. Separate
 * tests cover a window named as the target and services without a browser.
 */
#include "components/Scoutel/FindIE.h"
#include "fakes/FakeBrowserAccess.h"
#include "fakes/FakeSettingsStore.h"
#include "fakes/FakeWindowSystem.h"

#include <gtest/gtest.h>

#include <functional>

namespace pandrel {
namespace {

using test::FakeBrowser;
using test::FakeBrowserAccess;
using test::FakeSettingsStore;
using test::FakeWindowSystem;

// exist and taken are kept apart because they can differ: without the marker an open browser is
// reported, yet a new one is supplied, so that case expects true and 0.
struct LocateCase {
    const char* what;
    bool marker;
    std::function<void(FakeWindowSystem&, FakeBrowserAccess&)> arrange;
    bool exist;
    WindowId taken; // the window of IEnow when an existing one is taken; 0: a new browser
};

class FindIETest : public ::testing::TestWithParam<LocateCase> {};

TEST_P(FindIETest, TakesTheFrontmostHtmlBrowserOrSuppliesANewOne)
{
    const LocateCase& c = GetParam();
    FakeSettingsStore store;
    FakeWindowSystem windows;
    FakeBrowserAccess browsers;
    if (c.marker)
        store.set(QStringLiteral("TAG"), QStringLiteral("regalready"),
                  QStringLiteral("RegAlready"));
    c.arrange(windows, browsers);
    Services s;
    s.settings = &store;
    s.windows = &windows;
    s.browser = &browsers;

    ComPtr<> obj(new FindIE(s));
    // f is a plain pointer, so obj has to stay in scope for as long as f is used.
    IFindIE* f = obj.as<IFindIE>(IID_IFindIE);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->IEexist(), c.exist) << c.what;
    ASSERT_NE(f->IEnow(), nullptr) << c.what;
    // The cast holds because the browsers in these tests come from FakeBrowserAccess.
    auto* now = static_cast<FakeBrowser*>(f->IEnow());
    if (c.taken) {
        EXPECT_EQ(now->hwnd(), std::optional<WindowId>(c.taken)) << c.what;
        // Taking an open window must not also create a browser that nobody uses.
        EXPECT_TRUE(browsers.created.empty()) << c.what;
    } else {
        ASSERT_EQ(browsers.created.size(), 1u) << c.what;
        // The states are compared, which shows that IEnow hands out the very browser that was
        // created and not some other one.
        EXPECT_EQ(now->state(), browsers.created[0]) << c.what;
        EXPECT_FALSE(now->state()->visible) << c.what;
    }
}

// 0x20 is added last and so stands in front, but it is second in the shell list. A search that
// took the first entry would end at 0x10.
void twoBrowsers(FakeWindowSystem& w, FakeBrowserAccess& b)
{
    w.addFront(0x10, QStringLiteral("A - Microsoft Internet Explorer"));
    w.addFront(0x20, QStringLiteral("B - Microsoft Internet Explorer"));
    b.addShellWindow(0x10);
    b.addShellWindow(0x20);
}

INSTANTIATE_TEST_SUITE_P(
    Locate, FindIETest,
    ::testing::Values(LocateCase{"no browser window", true,
                                 [](FakeWindowSystem&, FakeBrowserAccess&) {}, false, 0},
                      LocateCase{"two windows: the frontmost", true, twoBrowsers, true, 0x20},
                      LocateCase{"no marker: always a new browser", false, twoBrowsers, true, 0},
                      LocateCase{"frontmost shows a folder view", true,
                                 [](FakeWindowSystem& w, FakeBrowserAccess& b) {
                                     twoBrowsers(w, b);
                                     // Entry 1 is 0x20, the window in front. Its folder view rules
                                     // it out, and the search does not move on to 0x10 behind it,
                                     // so a new browser is expected.
                                     b.shellWindows[1]->page->typeName =
                                         QStringLiteral("ShellFolderView");
                                 },
                                 false, 0},
                      LocateCase{"file manager entry without the title suffix", true,
                                 [](FakeWindowSystem& w, FakeBrowserAccess& b) {
                                     // The shell list can hold file manager windows too. Without
                                     // the title ending, 0x30 does not count as a browser window
                                     // although it has an entry.
                                     w.addFront(0x30, QStringLiteral("Files"));
                                     b.addShellWindow(0x30);
                                 },
                                 false, 0},
                      LocateCase{"unreadable entries are passed over", true,
                                 [](FakeWindowSystem& w, FakeBrowserAccess& b) {
                                     w.addFront(0x40,
                                                QStringLiteral("C - Microsoft Internet Explorer"));
                                     // Window 0x40 has two entries. The first gives no document
                                     // and the one for 0x41 no handle; neither may end the search
                                     // before the last entry, which is readable.
                                     b.addShellWindow(0x40)->documentFails = true;
                                     b.addShellWindow(0x41)->hwnd = std::nullopt;
                                     b.addShellWindow(0x40);
                                 },
                                 true, 0x40},
                      LocateCase{"a bridged browser's window in front of the bundled one", true,
                                 [](FakeWindowSystem& w, FakeBrowserAccess& b) {
                                     twoBrowsers(w, b);
                                     w.addFront(0x50, QStringLiteral("Form - Chromium"));
                                     // This title lacks the Internet Explorer ending, so it is the
                                     // process number, found among the bridged ones, that makes
                                     // the window count.
                                     w.find(0x50)->pid = 700;
                                     b.bridged = {700};
                                     b.addShellWindow(0x50);
                                 },
                                 true, 0x50},
                      LocateCase{"a browser without a bridge is not a browser window", true,
                                 [](FakeWindowSystem& w, FakeBrowserAccess& b) {
                                     twoBrowsers(w, b);
                                     w.addFront(0x60, QStringLiteral("Form - Chromium"));
                                     // Process 800 is not among the bridged ones, so this window
                                     // is passed over although it is in front and has a shell
                                     // entry, and 0x20 behind it is taken.
                                     w.find(0x60)->pid = 800;
                                     b.bridged = {700};
                                     b.addShellWindow(0x60);
                                 },
                                 true, 0x20},
                      LocateCase{"shell window list unavailable", true,
                                 [](FakeWindowSystem& w, FakeBrowserAccess& b) {
                                     twoBrowsers(w, b);
                                     // Both windows would qualify, but without a count their
                                     // entries cannot be gone through, and the result is the same
                                     // as with no browser open.
                                     b.countFails = true;
                                 },
                                 false, 0}));

// A named window is taken whatever it shows and whatever is in front: a site
// opens in the tab it was chosen in, a page or not. A name no server answers
// to is no window, as none open.
TEST(FindIE, TakesTheNamedWindowInsteadOfTheFrontmost)
{
    const QString bridge = QStringLiteral("org.pandrel.Browser.Bridge.p7");
    FakeSettingsStore store;
    store.set(QStringLiteral("TAG"), QStringLiteral("regalready"), QStringLiteral("RegAlready"));
    FakeWindowSystem windows;
    FakeBrowserAccess browsers;
    twoBrowsers(windows, browsers);
    auto named = browsers.addNamedWindow(bridge, 0x80000003u);
    // In the table above, a document that is not HTML rules a window out. A named window is taken
    // all the same.
    named->page->typeName = QStringLiteral("TextDocument");
    Services s;
    s.settings = &store;
    s.windows = &windows;
    s.browser = &browsers;
    {
        // Stands before obj because the target must be set when the FindIE is built; the end of
        // the block clears it again.
        const ScopedBrowserTarget target(&browsers, BrowserTarget{bridge, 0x80000003u});
        ComPtr<> obj(new FindIE(s));
        IFindIE* f = obj.as<IFindIE>(IID_IFindIE);
        EXPECT_TRUE(f->IEexist());
        EXPECT_EQ(static_cast<FakeBrowser*>(f->IEnow())->state(), named);
    }
    {
        // No window was added under this number. The two ordinary browsers are open, but neither
        // is taken in its place.
        const ScopedBrowserTarget target(&browsers, BrowserTarget{bridge, 0x80000004u});
        ComPtr<> obj(new FindIE(s));
        IFindIE* f = obj.as<IFindIE>(IID_IFindIE);
        EXPECT_FALSE(f->IEexist());
        EXPECT_EQ(browsers.created.size(), 1u) << "a new browser, as when none is open";
    }
    // The target goes with its scope: the frontmost window again.
    EXPECT_FALSE(browsers.target());
    ComPtr<> obj(new FindIE(s));
    EXPECT_EQ(static_cast<FakeBrowser*>(obj.as<IFindIE>(IID_IFindIE)->IEnow())->hwnd(),
              std::optional<WindowId>(0x20));
}

TEST(FindIE, NoBrowserServiceLeavesNoBrowser)
{
    FakeSettingsStore store;
    Services s;
    // Only the store is supplied. The object must still be built and answer, with a null IEnow
    // because there is no service to create a browser with.
    s.settings = &store;
    ComPtr<> obj(new FindIE(s));
    IFindIE* f = obj.as<IFindIE>(IID_IFindIE);
    ASSERT_NE(f, nullptr);
    EXPECT_FALSE(f->IEexist());
    EXPECT_EQ(f->IEnow(), nullptr);
    // Asking for an interface the object does not have gives null, so a caller has to check the
    // pointer before using it.
    EXPECT_EQ(obj.as<void>("pandrel.Other"), nullptr);
}

} // namespace
} // namespace pandrel
