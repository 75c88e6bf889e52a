/*
 * Exercises the resident program's main window with its services replaced by fakes that record
 * what they were asked. SetUp registers factories for the objects the window creates by name,
 * builds the window and replaces its popup, cursor and exit hooks, so menus are recorded, not
 * opened, and leaving only counts. Input arrives as text in Textback, as TrayMessage or
 * Glintel1_MouseUp calls, or as triggered menu entries; results are read from the recorded popups,
 * the fakes and the ticks. A test that needs other services changes them first and then builds a
 * window of its own. The last test covers the single-instance guard alone.
 */
#include "DeepIdx/IKeyTxt.h"
#include "MainFrm/Kestrup/FirstRunSetup.h"
#include "MainFrm/Kestrup/FrmKestrupMain.h"
#include "MainFrm/Kestrup/SingleInstance.h"
#include "PrintQString.h"
#include "browserintegration/BrowserVersion.h"
#include "components/IFindIE.h"
#include "fakes/FakeBrowserAccess.h"
#include "fakes/FakeComponentRuntime.h"
#include "fakes/FakeMessageBoxes.h"
#include "fakes/FakeSettingsStore.h"
#include "fakes/FakeShell.h"
#include "platform/ClassIds.h"
#include "platform/sqlite/SqliteRegistry.h"
#include "sendIEtxt/Glintel.h"
#include "sendIEtxt/GlintelControl.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QInputMethodQueryEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <cstring>
#include <gtest/gtest.h>
#include <optional>

using namespace pandrel;

namespace {

// Tessik.KeyTxt stand-in: records each TagBack.
struct KeyTxtLog {
    // One pair per TagBack: the field's index and the word passed with it, in call order.
    std::vector<std::pair<short, QString>> calls;
    // Counts the objects let go, so a test can see that none is kept between two picks.
    int releases = 0;
};
class RecordingKeyTxt final : public Component, public IKeyTxt {
public:
    // The log is borrowed from the fixture and has to outlive the object, since finalRelease still
    // writes to it.
    RecordingKeyTxt(const Services& s, KeyTxtLog* log) : Component(s), m_log(log) {}
    void* queryInterface(const char* iid) override
    {
        // The ids are compared by content. The cast to the interface comes before the conversion
        // to void*, because the IKeyTxt base need not lie at the object's own address and a void*
        // cannot be adjusted afterwards.
        return std::strcmp(iid, IID_IKeyTxt) == 0 ? static_cast<IKeyTxt*>(this) : nullptr;
    }
    void TagBack(const short& index, const QString& trytxt) override
    {
        m_log->calls.emplace_back(index, trytxt);
    }

protected:
    void finalRelease() override { ++m_log->releases; }

private:
    KeyTxtLog* m_log;
};

// Scoutel.FindIE stand-in: supplies one browser window.
class FixedFindIE final : public Component, public IFindIE {
public:
    // The state is shared with the fixture, so what a navigation left there can still be read once
    // this object and its browser are gone.
    FixedFindIE(const Services& s, std::shared_ptr<test::FakeBrowserState> state)
        : Component(s), m_browser(std::make_unique<test::FakeBrowser>(std::move(state)))
    {
    }
    void* queryInterface(const char* iid) override
    {
        return std::strcmp(iid, IID_IFindIE) == 0 ? static_cast<IFindIE*>(this) : nullptr;
    }
    // The pointer is borrowed: it holds until setIEnow replaces the browser or this object is
    // destroyed.
    IBrowser* IEnow() override { return m_browser.get(); }
    void setIEnow(std::unique_ptr<IBrowser> browser) override { m_browser = std::move(browser); }
    // A browser is reported at all times, and the setter is ignored, so the site tests go straight
    // on to showing and navigating it.
    bool IEexist() const override { return true; }
    void setIEexist(bool) override {}

private:
    std::unique_ptr<IBrowser> m_browser;
};

// One recorded menu opening. textback holds the box's text at that moment, which proves that the
// buffer is emptied after the menu and not before.
struct Popup {
    QString menu;
    QPoint pos;
    QString textback;
};

class KestrupWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The pointers are set before the window is built, because it is handed these services on
        // construction.
        services.settings = &store;
        services.messages = &messages;
        services.shell = &shell;
        services.browser = &browser;
        services.runtime = &runtime;
        // The factory runs for each creation, and every object it makes adds to the same counter,
        // so fills is the total over all of them.
        runtime.add("Plenvo.Fillin", clsid::Fillin, [this] {
            // Records whether the focus was back on the text box at the fill.
            return ComPtr<>(new test::RecordingComponent(services, &fills));
        });
        runtime.add("Tessik.KeyTxt", clsid::KeyTxt,
                    [this] { return ComPtr<>(new RecordingKeyTxt(services, &keyTxt)); });
        runtime.add("Scoutel.FindIE", clsid::FindIE,
                    [this] { return ComPtr<>(new FixedFindIE(services, ieState)); });
        runtime.add("IE5btn.Glintel", clsid::Glintel,
                    [this] { return ComPtr<>(new GlintelControl(services)); });
        // Two sites are enough: the sample page, whose name becomes a path in the folder, and an
        // ordinary address that is passed on unchanged.
        QFile page(dir.path() + "/page.txt");
        page.open(QIODevice::WriteOnly);
        page.write("样板|online.htt|\r\n新浪|http://www.sina.com.cn|\r\n");
        page.close();

        window = std::make_unique<FrmKestrupMain>(services, dir.path());
        // Takes the place of opening the menu, which would wait for a user. The text is recorded
        // before onPopup runs, since that callback may trigger entries while the menu counts as
        // open.
        window->setPopupHandler([this](QMenu* menu, const QPoint& pos) {
            popups.push_back({menu->objectName(), pos, window->Textback()->text()});
            if (onPopup) onPopup(menu);
        });
        // Reads the member at each call, so the expected positions can be worked out from the same
        // point.
        window->setCursorSource([this] { return cursor; });
        window->setExitHandler([this] { ++exits; });
    }
    // Kept out of SetUp so that a test can still change services or replace the window before the
    // start-up code runs.
    void load()
    {
        window->Form_Load();
        window->show();
    }
    // Adds one character at a time, as typing does, so the window sees every intermediate text.
    // Each step starts from the box's present content: if a token has just emptied it, the next
    // character begins a new text.
    void type(const QString& text)
    {
        for (QChar c : text)
            window->Textback()->setText(window->Textback()->text() + c);
    }
    QStringList popupMenus()
    {
        QStringList names;
        for (const Popup& p : popups)
            names << p.menu;
        return names;
    }

    QTemporaryDir dir;
    test::FakeSettingsStore store;
    test::FakeMessageBoxes messages;
    test::FakeShell shell;
    test::FakeBrowserAccess browser;
    test::FakeComponentRuntime runtime;
    Services services;
    int fills = 0;
    KeyTxtLog keyTxt;
    std::shared_ptr<test::FakeBrowserState> ieState = std::make_shared<test::FakeBrowserState>();
    // Declared after the fakes and the services, so it is destroyed before them.
    std::unique_ptr<FrmKestrupMain> window;
    std::vector<Popup> popups;
    std::function<void(QMenu*)> onPopup;
    QPoint cursor{500, 400};
    int exits = 0;
};

TEST_F(KestrupWindowTest, WindowIsTheNarrowTopmostStripWithFiveRegisteredButtons)
{
    load();
    EXPECT_EQ(window->windowTitle(), "         10");
    EXPECT_EQ(window->size(), QSize(58, 243));
    const Qt::WindowFlags flags = window->windowFlags();
    EXPECT_TRUE(flags & Qt::WindowStaysOnTopHint);
    // Qt's window types share bits, so the type is masked out and compared whole; a test for
    // single bits would also accept other types.
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Tool);
    EXPECT_FALSE(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    const char* texts[] = {"填    表", "填表资料", "搜索网站", "帮    助", "功能扩展"};
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(window->Glintel1(i)) << i;
        EXPECT_TRUE(window->isRegisteredControl(i)) << i;
        EXPECT_EQ(window->Glintel1(i)->Text(), texts[i]);
        // Button 0 fills at once; the other four open menus and so carry the arrow.
        EXPECT_EQ(window->Glintel1(i)->menuIn(), i != 0);
        // The buttons stand 48 pixels apart: the last one starts at 2 + 48 * 4 = 194 and ends at
        // 242, within the strip's height of 243.
        EXPECT_EQ(window->Glintel1(i)->geometry(), QRect(2, 2 + 48 * i, 55, 48));
    }
    EXPECT_EQ(window->Glintel1(4)->ToolTipText(),
              "请点击IE中要填写的表中项目并在弹出菜单内选择适合的内容填写。");
    EXPECT_TRUE(window->Textback()->text().isEmpty());
    // The channel's box turns input methods away, so tokens arrive as typed.
    QInputMethodQueryEvent query(Qt::ImEnabled);
    // Asks the box the same question an input method would ask before it takes over the keys.
    QCoreApplication::sendEvent(window->Textback(), &query);
    EXPECT_FALSE(query.value(Qt::ImEnabled).toBool());
}

TEST_F(KestrupWindowTest, ButtonsAreBuiltDirectlyWithoutTheRegisteredControl)
{
    // No factory is registered here, so creating the control by name fails and the window has to
    // make its buttons itself.
    test::FakeComponentRuntime empty;
    services.runtime = &empty;
    FrmKestrupMain plain(services, dir.path());
    EXPECT_FALSE(plain.isRegisteredControl(0));
    EXPECT_EQ(plain.Glintel1(3)->Text(), "帮    助");
}

// The edge lies 1800 twips, 120 pixels at 15 twips each, in from the right side of the screen: 800
// * 15 - 1800 = 10200 and 1280 * 15 - 1800 = 17400.
TEST_F(KestrupWindowTest, LeftEdgeFormula)
{
    EXPECT_EQ(FrmKestrupMain::leftEdgeTwips(800, 15), 10200);
    EXPECT_EQ(FrmKestrupMain::leftEdgeTwips(1280, 15), 17400);
}

TEST_F(KestrupWindowTest, NoTrayShowsTheMessageAndStartUpGoesOn)
{
    load();
    // A notice nothing waits for: no box that holds up the start.
    EXPECT_TRUE(messages.shown.empty());
    ASSERT_EQ(messages.informed.size(), 1u);
    EXPECT_EQ(messages.informed[0].title, "Tolvane");
    EXPECT_EQ(messages.informed[0].text, "不能创建图标!");
    EXPECT_EQ(messages.informed[0].icon, MsgIcon::None);
    // First-run set-up and the menus still ran.
    EXPECT_EQ(window->menus().mnu_Web[2]->text(), "张三的个人资料");
    EXPECT_EQ(window->menus().siteAddress(1), dir.path() + "/online.htt");
    EXPECT_EQ(window->menus().mnu_Key[16]->text(), "16.点击可修改");
}

// A first start's hint waits for an answer; the no-tray notice comes after
// it, or the notice would hold the keyboard where the hint blocks it (Wayland
// gives the keyboard to the first of the two).
TEST_F(KestrupWindowTest, FirstStartsHintComesBeforeTheNoTrayNotice)
{
    SqliteRegistry registry(dir.path() + "/user.db", dir.path() + "/machine.db");
    ASSERT_TRUE(BrowserVersion::record(registry)); // the version that asks for the hint
    services.registry = &registry;
    // Built anew because the window from SetUp was made while the services had no registry.
    window = std::make_unique<FrmKestrupMain>(services, dir.path());
    load();
    ASSERT_EQ(messages.order.size(), 2u);
    EXPECT_EQ(messages.order[0], FirstRunSetup::kVersionHintText);
    EXPECT_EQ(messages.order[1], "不能创建图标!");
    // The registry is local to this test while the window belongs to the fixture, so the window
    // has to go first.
    window.reset();
}

// The flag and the position change together: 15 twips from the top is shown, 15000 is hidden.
TEST_F(KestrupWindowTest, ToggleAndCloseMoveTheWindow)
{
    load();
    EXPECT_EQ(window->topTwips(), 15);
    EXPECT_FALSE(window->hiddenFlag());
    EXPECT_EQ(window->leftTwips(),
              FrmKestrupMain::leftEdgeTwips(window->screen()->geometry().width(), 15));
    window->TrayMessage(FrmKestrupMain::kLeftButtonUp);
    EXPECT_EQ(window->topTwips(), 15000);
    EXPECT_TRUE(window->hiddenFlag());
    window->TrayMessage(FrmKestrupMain::kLeftButtonUp);
    EXPECT_EQ(window->topTwips(), 15);

    // close() returns false because the window hides and stays alive. The second round shows that
    // closing a hidden window leaves it hidden, where a toggle would bring it back.
    for (int round = 0; round < 2; ++round) {
        EXPECT_FALSE(window->close());
        EXPECT_EQ(window->topTwips(), 15000);
        EXPECT_TRUE(window->hiddenFlag());
    }
    // A message code other than the left release must leave the position alone.
    window->TrayMessage(512);
    EXPECT_EQ(window->topTwips(), 15000);
    window->menus().mnu_ShowPos->trigger();
    EXPECT_EQ(window->topTwips(), 15);
    EXPECT_FALSE(window->hiddenFlag());
}

TEST_F(KestrupWindowTest, RightReleasePopsTheFileMenuOnceAtATime)
{
    load();
    // Sends a second right release while the first menu counts as open. It has to be ignored, or
    // each popup would start another without end.
    onPopup = [this](QMenu*) { window->TrayMessage(FrmKestrupMain::kRightButtonUp); };
    // Both entries start the wrong way round, so the checks below prove that the tray path sets
    // them itself.
    window->menus().mnu_Help->setVisible(true);
    window->menus().mnu_ShowPos->setVisible(false);
    window->TrayMessage(FrmKestrupMain::kRightButtonUp);
    EXPECT_EQ(popupMenus(), QStringList{"mnu_File"});
    EXPECT_EQ(popups[0].pos, cursor);
    EXPECT_TRUE(window->menus().mnu_ShowPos->isVisible());
    EXPECT_FALSE(window->menus().mnu_Help->isVisible());
}

TEST_F(KestrupWindowTest, ExitWithoutAnIconSaysSoAndEnds)
{
    load();
    // Leaves only what the exit itself shows.
    messages.shown.clear();
    window->menus().mnu_Exit->trigger();
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, "不能删除图标!");
    // The failed removal of the icon is reported but does not stop the exit.
    EXPECT_EQ(exits, 1);
}

TEST_F(KestrupWindowTest, TokensPopTheirMenusAndEmptyTheBuffer)
{
    load();
    type("abc");
    type("|[");
    // The box now holds "abc|[]", one character short of the token, so nothing may open yet.
    type("]");
    EXPECT_TRUE(popups.empty());
    type("|");
    EXPECT_EQ(popupMenus(), QStringList{"mnu_Webinfo"});
    // The token counts although other text stands before it, and the box is still full while the
    // menu is open.
    EXPECT_EQ(popups[0].textback, "abc|[]|");
    EXPECT_EQ(window->Textback()->text(), "");

    popups.clear();
    // Neither the capitals nor the blank before "aa" makes a token, so no menu opens and the text
    // is kept.
    type("|AA|| aa|");
    EXPECT_TRUE(popups.empty());
    EXPECT_EQ(window->Textback()->text(), "|AA|| aa|");
    // No token emptied the box, so the leftover is removed before the next text.
    window->Textback()->clear();

    // Both tokens at one change: the field menu first, then the profile menu.
    window->Textback()->setText("|[]||:|");
    // The order comes from the window and not from the text, where the profile token stands first.
    // One emptying serves both.
    EXPECT_EQ(popupMenus(), (QStringList{"mnu_function", "mnu_Webinfo"}));
    EXPECT_EQ(window->Textback()->text(), "");
    // The field menu is centred on the cursor, half its width to the left, while its top is fixed
    // 150 pixels below the window's upper edge.
    const int width = window->menus().mnu_function->sizeHint().width();
    EXPECT_EQ(popups[0].pos,
              QPoint(cursor.x() - width / 2, window->mapToGlobal(QPoint(0, 150)).y()));
}

TEST_F(KestrupWindowTest, OptionsTokenRefreshesSitesAndShowsEveryPart)
{
    load();
    // Hidden beforehand, so the visible state checked below can only come from the token's
    // handling.
    window->menus().mnu_Help->setVisible(false);
    window->menus().mnu_File->menuAction()->setVisible(false);
    type("|aa|");
    EXPECT_EQ(popupMenus(), QStringList{"mnu_Keypop2"});
    EXPECT_TRUE(window->menus().mnu_Help->isVisible());
    EXPECT_TRUE(window->menus().mnu_ShowPos->isVisible());
    EXPECT_TRUE(window->menus().mnu_File->menuAction()->isVisible());
    EXPECT_EQ(window->menus().mnu_IEaddress[2]->text(), "新浪");
}

TEST_F(KestrupWindowTest, ChoosingAProfileInThePopupRunsBeforeTheBufferEmpties)
{
    load();
    // Picks the second profile while its menu counts as open, as a click would; the box must still
    // hold the token after the choice has run.
    onPopup = [this](QMenu* menu) {
        if (menu == window->menus().mnu_Webinfo) window->menus().mnu_Web[2]->trigger();
        EXPECT_FALSE(window->Textback()->text().isEmpty());
    };
    type("|[]|");
    EXPECT_EQ(store.get("WebInfo", "Flag"), "2");
    EXPECT_EQ(fills, 1);
    QList<int> ticked;
    for (int i = 1; i <= 20; ++i)
        if (window->menus().mnu_Web[i]->isChecked()) ticked << i;
    EXPECT_EQ(ticked, QList<int>{2});
    // Loading again from the store gives the same tick, so the choice was saved as well as shown.
    window->menus().LoadProfileMenu();
    EXPECT_TRUE(window->menus().mnu_Web[2]->isChecked());
    EXPECT_FALSE(window->menus().mnu_Web[1]->isChecked());
}

TEST_F(KestrupWindowTest, FieldChosenTwiceCallsTheFillerTwiceWithOneTick)
{
    load();
    window->menus().mnu_Key[15]->trigger();
    window->menus().mnu_Key[15]->trigger();
    ASSERT_EQ(keyTxt.calls.size(), 2u);
    EXPECT_EQ(keyTxt.calls[0].first, 15);
    EXPECT_EQ(keyTxt.calls[0].second, PANDREL_CHECK_WORD);
    // Each pick creates a filler of its own and lets it go again, hence two releases for two
    // calls.
    EXPECT_EQ(keyTxt.releases, 2);
    int ticks = 0;
    for (int i = 1; i <= 22; ++i)
        ticks += window->menus().mnu_Key[i]->isChecked() ? 1 : 0;
    EXPECT_EQ(ticks, 1);
    EXPECT_TRUE(window->menus().mnu_Key[15]->isChecked());
}

TEST_F(KestrupWindowTest, SiteChosenShowsAndNavigatesTheLocatedBrowser)
{
    load();
    window->menus().mnu_IEaddress[1]->trigger();
    EXPECT_TRUE(ieState->visible);
    EXPECT_EQ(ieState->navigatedTo, dir.path() + "/online.htt");
    EXPECT_TRUE(window->menus().mnu_IEaddress[1]->isChecked());
    window->menus().mnu_IEaddress[2]->trigger();
    EXPECT_EQ(ieState->navigatedTo, "http://www.sina.com.cn");
    // Choosing a site moves the tick, so the entry chosen before loses it.
    EXPECT_FALSE(window->menus().mnu_IEaddress[1]->isChecked());
}

TEST_F(KestrupWindowTest, CommandsWhoseObjectCannotBeCreatedDoNothingFurther)
{
    load();
    test::FakeComponentRuntime empty;
    services.runtime = &empty;
    FrmKestrupMain bare(services, dir.path());
    bare.mnu_IEaddress_Click(1);
    bare.mnu_Key_Click(3);
    EXPECT_FALSE(bare.menus().mnu_IEaddress[1]->isChecked());
    EXPECT_TRUE(ieState->navigatedTo.isEmpty());
    // Building the window asks for the button control five times; each command then asks once for
    // its own object and gives up when that fails, with no second try.
    EXPECT_EQ(empty.created,
              (QStringList{"IE5btn.Glintel", "IE5btn.Glintel", "IE5btn.Glintel", "IE5btn.Glintel",
                           "IE5btn.Glintel", "Scoutel.FindIE", "Tessik.KeyTxt"}));
}

// Chosen from the menu, the entry's own tick would move before the command
// finds it cannot create its locator.
TEST_F(KestrupWindowTest, SiteTicksStayWhenTheLocatorCannotBeCreated)
{
    test::FakeComponentRuntime empty;
    services.runtime = &empty;
    FrmKestrupMain bare(services, dir.path());
    // Form_Load has not run for this window, so its site entries are filled directly.
    bare.menus().LoadSiteMenu();
    bare.menus().mnu_IEaddress[2]->setChecked(true);
    // A checkable QAction flips its own check before it reports the trigger. Site 1 would gain a
    // tick that way and site 2 would lose the one it has, so both directions are tried.
    for (int site : {1, 2}) {
        bare.menus().mnu_IEaddress[site]->trigger();
        QList<int> ticked;
        for (int i = 1; i <= KestrupMenus::kSites; ++i)
            if (bare.menus().mnu_IEaddress[i]->isChecked()) ticked << i;
        EXPECT_EQ(ticked, QList<int>{2}) << "site " << site;
    }
    EXPECT_TRUE(ieState->navigatedTo.isEmpty());
}

TEST_F(KestrupWindowTest, HelpEditSitesAndAbout)
{
    load();
    window->menus().mnu_Help->trigger();
    window->menus().mnu_Help->trigger();
    // Each choice of help opens a browser of its own, whereas the about box below exists once and
    // is reused.
    ASSERT_EQ(browser.created.size(), 2u);
    for (const auto& b : browser.created) {
        EXPECT_TRUE(b->toolBar && b->menuBar && b->visible);
        EXPECT_EQ(b->navigatedTo, dir.path() + "/help.htm");
    }

    window->menus().mnu_EngingEdit1->trigger();
    ASSERT_EQ(shell.opened.size(), 1u);
    EXPECT_EQ(shell.opened[0].path, dir.path() + "/page.txt");
    EXPECT_EQ(shell.opened[0].workingDir, dir.path());

    window->menus().mnu_About->trigger();
    FrmAbout* first = window->aboutBox();
    ASSERT_TRUE(first);
    window->menus().mnu_About->trigger();
    EXPECT_EQ(window->aboutBox(), first);
    EXPECT_EQ(window->findChildren<FrmAbout*>().size(), 1);
    EXPECT_EQ(first->windowTitle(), "关于[Pandrel]");
    EXPECT_EQ(first->lblVersion->text(), "版本 : 1.00");
    EXPECT_EQ(first->size(), QSize(339, 209));
    first->cmdOK->click();
    // No event loop runs here, so the pending deletion of the closed box is carried out by hand;
    // after that the window must no longer point to it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(window->aboutBox());
}

// The icon is a picture in the left column beside the title, clear of every
// text, and the description reads as one sentence.
TEST_F(KestrupWindowTest, AboutBoxShowsItsIconBesideTheText)
{
    load();
    window->menus().mnu_About->trigger();
    FrmAbout* about = window->aboutBox();
    ASSERT_TRUE(about);
    // The label positions are compared below, so the box has to be on the screen and laid out
    // first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(about));
    const QString shots = qEnvironmentVariable("PANDREL_TEST_SHOTS");
    if (!shots.isEmpty()) about->grab().save(shots + QStringLiteral("/about-box.png"));

    ASSERT_FALSE(about->picIcon->pixmap().isNull());
    const QRect icon = about->picIcon->geometry();
    for (const QLabel* text :
         {about->lblTitle, about->lblVersion, about->lblDescription, about->lblDisclaimer})
        EXPECT_FALSE(icon.intersects(text->geometry())) << text->objectName().toStdString();
    const QRect title = about->lblTitle->geometry();
    EXPECT_LT(icon.right(), title.left());
    EXPECT_LE(title.left() - icon.right(), 24) << "the icon stands apart from the title";
    // Two vertical spans overlap exactly when each starts no lower than the other ends; this
    // places the icon beside the title, not above or below it.
    EXPECT_TRUE(icon.top() <= title.bottom() && title.top() <= icon.bottom());
    EXPECT_FALSE(about->lblDescription->text().contains(QStringLiteral("  ")));
}

// Without a program that opens the site list, the user is told where it is.
TEST_F(KestrupWindowTest, EditSitesSaysWhereTheListIsWhenNothingOpensIt)
{
    // The message names the path with the platform's own separators, so the expected text needs
    // the same conversion.
    const QString file = QDir::toNativeSeparators(dir.path() + "/page.txt");
    const struct {
        const char* name;
        bool shell;
        bool opens;
        bool told;
    } cases[] = {
        {"opened", true, true, false},
        {"no opener", true, false, true},
        {"no shell", false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        messages.shown.clear();
        shell.openSucceeds = c.opens;
        // Set before the window is built. The null case stands for a start without any shell,
        // where the user has to be told just as when opening fails.
        services.shell = c.shell ? &shell : nullptr;
        FrmKestrupMain resident(services, dir.path());
        resident.menus().mnu_EngingEdit1->trigger();
        ASSERT_EQ(messages.shown.size(), c.told ? 1u : 0u);
        if (!c.told) continue;
        EXPECT_TRUE(messages.shown[0].text.contains(file)) << messages.shown[0].text.toStdString();
        EXPECT_EQ(messages.shown[0].buttons, MsgButtons::Ok);
    }
}

TEST_F(KestrupWindowTest, ButtonReleasesRunTheirCommands)
{
    load();
    // Button 0 fills after the focus is back; the profile stays as it was.
    store.set("WebInfo", "Flag", "7");
    // The arguments begin with the button's index and the mouse button; index 0 fills at once and
    // opens no menu.
    window->Glintel1_MouseUp(0, 1, 0, 10, 10);
    EXPECT_EQ(fills, 1);
    EXPECT_EQ(store.get("WebInfo", "Flag"), "7");

    // The menus open to the left of the strip: x is the buttons' left side less the menu's own
    // width, so the menu ends where the buttons begin.
    const int left = window->mapToGlobal(QPoint(2, 0)).x();
    const int cursorY = cursor.y();
    window->Glintel1_MouseUp(1, 1, 0, 10, 10);
    // Mouse button 2 opens the menu just as button 1 does.
    window->Glintel1_MouseUp(2, 2, 0, 10, 10);
    window->Glintel1_MouseUp(3, 1, 0, 10, 10);
    // Opened from the strip, the file menu shows help and hides the toggle, the reverse of what
    // the tray icon gives.
    EXPECT_FALSE(window->menus().mnu_ShowPos->isVisible());
    EXPECT_TRUE(window->menus().mnu_Help->isVisible());
    window->Glintel1_MouseUp(4, 1, 0, 10, 10);
    // Index 5 has no button, so five releases leave four menus.
    window->Glintel1_MouseUp(5, 1, 0, 10, 10);
    ASSERT_EQ(popupMenus(),
              (QStringList{"mnu_Webinfo", "mnu_IEmanager", "mnu_File", "mnu_function"}));
    const QMenu* menus[] = {window->menus().mnu_Webinfo, window->menus().mnu_IEmanager,
                            window->menus().mnu_File, window->menus().mnu_function};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(popups[i].pos.x(), left - menus[i]->sizeHint().width()) << i;
        // The first three menus open at the cursor's height, the last one 80 pixels below the
        // window's upper edge.
        const int y = i == 3 ? window->mapToGlobal(QPoint(0, 80)).y() : cursorY;
        EXPECT_EQ(popups[i].pos.y(), y) << i;
    }
}

TEST_F(KestrupWindowTest, ReleaseOverARealButtonRaisesItsCommand)
{
    load();
    // Goes through the button's own press and release handling, so the link from its signal to the
    // window's command is covered too, which a direct call leaves out.
    Glintel* button = window->Glintel1(1);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), QPointF(5, 5),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5), QPointF(5, 5),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(button, &press);
    QApplication::sendEvent(button, &release);
    EXPECT_EQ(popupMenus(), QStringList{"mnu_Webinfo"});
}

// However the file menu is opened, 增强识别 is ticked by the stored mode then.
TEST_F(KestrupWindowTest, FileMenuTicksRecognitionByTheStoreOnEveryPath)
{
    load();
    KestrupMenus& m = window->menus();
    std::optional<bool> shownTick;
    // Replaces the recording handler, because the tick is refreshed when a menu really opens.
    window->setPopupHandler([&](QMenu* menu, const QPoint& pos) {
        menu->popup(pos);
        // The options token's menu holds the file menu; the user opens it from there.
        if (menu == m.mnu_Keypop2) {
            // The file menu is a submenu here: making its entry the active one and pressing Right
            // opens it as the keyboard would.
            menu->setActiveAction(m.mnu_File->menuAction());
            QTest::keyClick(menu, Qt::Key_Right);
        }
        // Filled only when the file menu was seen open, so a path that never reached it fails on
        // has_value() and is not mistaken for an unticked entry.
        if (m.mnu_File->isVisible()) shownTick = m.mnu_Recognition->isChecked();
        m.mnu_File->hide();
        menu->hide();
    });
    struct Path {
        const char* name;
        std::function<void()> open;
    };
    const Path paths[] = {
        {"strip button", [&] { window->Glintel1_MouseUp(3, 1, 0, 10, 10); }},
        {"tray icon", [&] { window->TrayMessage(FrmKestrupMain::kRightButtonUp); }},
        {"options token", [&] { type("|aa|"); }},
    };
    for (const Path& path : paths) {
        // Neighbouring values differ, so a tick left over from the last opening cannot pass.
        for (const char* stored : {"classic", "enhanced", "classic"}) {
            store.set("Options", "Recognition", stored);
            shownTick.reset();
            path.open();
            ASSERT_TRUE(shownTick.has_value()) << path.name;
            EXPECT_EQ(*shownTick, stored == QLatin1String("enhanced"))
                << path.name << " " << stored;
        }
    }
}

// A missing or unknown mode counts as enhanced, so choosing the entry stores "classic". "CLASSIC"
// counts as classic and turns into "enhanced".
TEST_F(KestrupWindowTest, ChoosingRecognitionFlipsTheStoredModeAndTheTickFollows)
{
    load();
    QMenu* file = window->menus().mnu_File;
    QAction* entry = window->menus().mnu_Recognition;
    struct Case {
        const char* before; // nullptr: no such key
        const char* after;
        bool ticked;
    };
    const Case cases[] = {
        {nullptr, "classic", false},   {"classic", "enhanced", true},
        {"CLASSIC", "enhanced", true}, {"enhanced", "classic", false},
        {"garbage", "classic", false},
    };
    for (const Case& c : cases) {
        store.deleteSection(kApp, "Options");
        if (c.before) store.set("Options", "Recognition", c.before);
        // Opening first sets the tick from the stored mode, which is the state the choice then
        // flips.
        file->popup(QPoint(0, 0));
        entry->trigger();
        file->hide();
        const char* before = c.before ? c.before : "(missing)";
        EXPECT_EQ(store.get("Options", "Recognition"), c.after) << before;
        EXPECT_EQ(entry->isChecked(), c.ticked) << before;
    }

    // A store that refuses the write keeps its mode, and so does the tick.
    store.set("Options", "Recognition", "classic");
    file->popup(QPoint(0, 0));
    // The trigger flips the entry's own check even though the write fails, so the window has to
    // put the tick back to the mode still stored.
    store.failWrites = true;
    entry->trigger();
    file->hide();
    EXPECT_EQ(store.get("Options", "Recognition"), "classic");
    EXPECT_FALSE(entry->isChecked());
}

TEST(SingleInstanceTest, SecondHolderIsRefusedUntilTheFirstGoes)
{
    QTemporaryDir userDir;
    // Held by pointer so that it can be destroyed in mid-test, which gives up its claim on the
    // folder both objects share.
    auto first = std::make_unique<SingleInstance>(userDir.path());
    ASSERT_TRUE(first->acquire());
    SingleInstance second(userDir.path());
    EXPECT_FALSE(second.acquire());
    first.reset();
    // The same object that was refused can try again and succeeds; no new one is needed.
    EXPECT_TRUE(second.acquire());
}

} // namespace
