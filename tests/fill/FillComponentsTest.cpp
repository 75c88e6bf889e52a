// The four libraries as the runtime sees them: registered by their own entries,
// created by ProgID, each doing its work at the moment the caller expects.
#include "DeepIdx/IKeyTxt.h"
#include "components/IFindIE.h"
#include "fakes/FakeBrowserAccess.h"
#include "fakes/FakeMessageBoxes.h"
#include "fakes/FakeSettingsStore.h"
#include "fakes/FakeWindowSystem.h"
#include "platform/ClassIds.h"
#include "platform/runtime/DlComponentRuntime.h"
#include "platform/sqlite/SqliteRegistry.h"
#include "support/ComponentLibrary.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace pandrel {
namespace {

using namespace test;

struct Library {
    const char* name;
    const char* progId;
    const char* clsid;
};

const Library kLibraries[] = {
    {"Plenvo", "Plenvo.Fillin", clsid::Fillin},
    {"Scoutel", "Scoutel.FindIE", clsid::FindIE},
    {"Tessik", "Tessik.KeyTxt", clsid::KeyTxt},
    {"Hintara", "Hintara.AFDlg", clsid::AFDlg},
};

QString libraryPath(const Library& lib)
{
    return appLibrary(QLatin1String(lib.name));
}

// Each test starts with the four libraries registered in databases inside a temporary folder, and
// with one fake browser window in front.
class FillComponents : public ::testing::Test {
protected:
    FillComponents()
        : registry(dir.filePath("user.db"), dir.filePath("machine.db")), runtime(registry)
    {
        services.settings = &store;
        services.windows = &windows;
        services.browser = &browsers;
        services.messages = &messages;
        services.registry = &registry;
        services.runtime = &runtime;
        // The services are handed over once all pointers are set, the runtime's own among them,
        // through which a component can create another one.
        runtime.setServices(services);

        store.set("Tag", "RegAlready", "RegAlready");
        // Flag 1 selects the profile stored under WebInfo1, whose entries 11 and 20 are the values
        // the tests expect in the boxes.
        store.set("WebInfo", "Flag", "1");
        store.set("WebInfo1", "11", "me@example.org");
        store.set("WebInfo1", "20", "learned value");
        // The window and the browser share the id 0x300001; that is what ties the front window to
        // its page.
        windows.addFront(0x300001, QStringLiteral("表单 - Microsoft Internet Explorer"));
        browser = browsers.addShellWindow(0x300001);
    }
    void SetUp() override
    {
        // This stands in SetUp because a fatal assertion needs a function it can return from,
        // which a constructor is not. A failure here also skips the test body.
        for (const Library& lib : kLibraries)
            ASSERT_EQ(ComponentLibrary(libraryPath(lib)).registerServer(registry), 0) << lib.name;
    }

    // Members are built in declaration order: the folder must exist before the registry takes its
    // paths, and the registry before the runtime that refers to it.
    QTemporaryDir dir;
    SqliteRegistry registry;
    DlComponentRuntime runtime;
    FakeSettingsStore store;
    FakeWindowSystem windows;
    FakeBrowserAccess browsers;
    FakeMessageBoxes messages;
    Services services;
    std::shared_ptr<FakeBrowserState> browser;
};

TEST_F(FillComponents, EachClassIsRegisteredUnderItsProgIdAndClassIdentifier)
{
    for (const Library& lib : kLibraries) {
        EXPECT_EQ(runtime.clsidForProgId(QLatin1String(lib.progId)), QLatin1String(lib.clsid))
            << lib.progId;
        EXPECT_TRUE(runtime.createByClsid(QLatin1String(lib.clsid))) << lib.progId;
    }
    for (const Library& lib : kLibraries) {
        ASSERT_EQ(ComponentLibrary(libraryPath(lib)).unregisterServer(registry), 0);
        // The registration was the only way to the class, so creation by ProgID must now yield an
        // empty pointer.
        EXPECT_FALSE(runtime.createByProgId(QLatin1String(lib.progId))) << lib.progId;
    }
}

TEST_F(FillComponents, FillinFillsOnReleaseNotOnCreation)
{
    browser->page->input(QStringLiteral("email"));
    ComPtr<> fill = runtime.createByProgId(QStringLiteral("Plenvo.Fillin"));
    ASSERT_TRUE(fill);
    EXPECT_FALSE(browser->page->nodes[0].written);
    // This drops the only reference, and the fill runs as the object goes away. The check before
    // it shows that creation alone writes nothing.
    fill.reset();
    EXPECT_EQ(browser->page->nodes[0].value, QStringLiteral("me@example.org"));
}

TEST_F(FillComponents, FindIETakesTheBrowserOnCreation)
{
    ComPtr<> finder = runtime.createByProgId(QStringLiteral("Scoutel.FindIE"));
    IFindIE* f = finder.as<IFindIE>(IID_IFindIE);
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->IEexist());
    ASSERT_NE(f->IEnow(), nullptr);
    EXPECT_EQ(f->IEnow()->hwnd(), std::optional<WindowId>(0x300001));
}

TEST_F(FillComponents, KeyTxtFindsTheBrowserThroughTheLocatorComponent)
{
    // `input` returns the new box's index, which makes that box the focused one, the target of
    // TagBack.
    browser->page->activeIndex = browser->page->input(QStringLiteral("Nick"));
    ComPtr<> keyTxt = runtime.createByProgId(QStringLiteral("Tessik.KeyTxt"));
    IKeyTxt* k = keyTxt.as<IKeyTxt>(IID_IKeyTxt);
    ASSERT_NE(k, nullptr);
    // The check word must match or the call does nothing. With it, value 20 goes into the focused
    // box and the box's name is learned in lower case between bars, so "Nick" is stored as
    // "|nick|".
    k->TagBack(20, QStringLiteral(PANDREL_CHECK_WORD));
    EXPECT_EQ(browser->page->nodes[0].value, QStringLiteral("learned value"));
    EXPECT_EQ(store.get("Tag", "20"), QStringLiteral("|nick|"));
}

// Adding a QApplication to this program would let the tip open and block here, since nothing in
// this test closes it.
TEST_F(FillComponents, TipDialogNeedsAWidgetApplicationToShow)
{
    // No application object here: creation returns at once instead of blocking.
    EXPECT_TRUE(runtime.createByProgId(QStringLiteral("Hintara.AFDlg")));
}

} // namespace
} // namespace pandrel
