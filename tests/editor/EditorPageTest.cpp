/*
 * Checks the editor page twice over: first as plain text from editorPageHtml(), then as the
 * outcome of OpenEditorPage() and the menu handler mnu_WebEdit1_Click(). In the second part the
 * class identifier comes from a fake registry and the window from a browser fake, and the page is
 * to be written only after blank.htt has loaded into it or the wait has run out. SlowLoadingAccess
 * sits between the page code and the browser fake to make that wait visible. Both parts compare
 * with ninePieces(), which spells out the expected page.
 */
#include "MainFrm/Kestrup/EditorPage.h"
#include "fakes/FakeBrowserAccess.h"
#include "fakes/FakeSettingsStore.h"
#include "platform/ClassIds.h"
#include "platform/Registry.h"
#include "platform/Services.h"

#include <gtest/gtest.h>
#include <map>

using namespace pandrel;
using namespace std::chrono_literals;
using pandrel::test::FakeBrowserAccess;
using pandrel::test::FakeBrowserState;
using pandrel::test::FakeNode;
using pandrel::test::FakeSettingsStore;

namespace {

const QString kClsidKey = QStringLiteral("ActXpageInfo.Dossel\\Clsid");
const QString kGap = QStringLiteral("　　　　　　");

// Only what the page needs: default values under HKEY_CLASSES_ROOT.
class ClassesRootRegistry final : public IRegistry {
public:
    // Lookups lower the path they are given, so entries must go in under a lower-case key or they
    // are not found.
    std::map<QString, QString> defaults; // lower-case key path -> text
    RegStatus createKey(RegRoot, const QString&) override { return RegStatus::Failed; }
    bool keyExists(RegRoot root, const QString& path) override
    {
        return root == RegRoot::ClassesRoot && defaults.count(path.toLower());
    }
    RegStatus setValue(RegRoot, const QString&, const QString&, const RegValue&) override
    {
        return RegStatus::Failed;
    }
    std::optional<RegValue> value(RegRoot root, const QString& path, const QString& name) override
    {
        auto it = defaults.find(path.toLower());
        // An empty name asks for a key's default value, the one kind held here; other names, other
        // roots and unknown paths read as absent.
        if (root != RegRoot::ClassesRoot || !name.isEmpty() || it == defaults.end())
            return std::nullopt;
        return RegValue{RegType::String, it->second, 0};
    }
    RegStatus deleteValue(RegRoot, const QString&, const QString&) override
    {
        return RegStatus::Failed;
    }
    RegStatus deleteKey(RegRoot, const QString&) override { return RegStatus::Failed; }
    QStringList subKeys(RegRoot, const QString&) override { return {}; }
    QStringList valueNames(RegRoot, const QString&) override { return {}; }
};

// The page exactly as its nine pieces make it, under the window's title, for
// plain texts that need no escaping.
QString ninePieces(const QString& bareClsid, const QString& dirAddress)
{
    return QStringLiteral("<html><head><title>[Pandrel] 编辑填表资料</title></head>"
                          "<body bgcolor='#CCCCCC' leftmargin='0' topmargin='0' "
                          "marginwidth='0' marginheight='0'><p align=center><object width='768' "
                          "height='392' classid='clsid:") +
           bareClsid + QStringLiteral("'></object></p><p align='center'>") + kGap +
           QStringLiteral("<a href='") + dirAddress +
           QStringLiteral("/blank.htt' onclick='window.close()'>退  出</a>") + kGap +
           QStringLiteral("<a href='") + dirAddress + QStringLiteral("/online.htt'>填表样板</a>") +
           kGap + QStringLiteral("<a href='") + dirAddress +
           QStringLiteral("/help.htm'>帮助</a></p></body></html>");
}

// The identifier's text is wrapped in braces; mid(1, 36) skips the opening one and stops before
// the closing one, taking 32 hex digits and 4 hyphens.
const QString kBare = QString::fromLatin1(clsid::Dossel).mid(1, 36);

struct PageCase {
    const char* name;
    QString registryText;
    QString installDir;
    QString expected;
};

class EditorPageHtmlTest : public ::testing::TestWithParam<PageCase> {};

TEST_P(EditorPageHtmlTest, BuildsTheNinePieces)
{
    const PageCase& c = GetParam();
    EXPECT_EQ(editorPageHtml(c.registryText, c.installDir), c.expected);
}

// TrailingNull covers registry text that still carries its terminator, together with a directory
// that already ends in a slash; neither may reach the page. The Chinese path is percent-encoded as
// UTF-8: 李 is E6 9D 8E, the blank 20 and 四 E5 9B 9B.
INSTANTIATE_TEST_SUITE_P(
    Cases, EditorPageHtmlTest,
    ::testing::Values(
        PageCase{"Registered", QString::fromLatin1(clsid::Dossel), "/opt/pandrel",
                 ninePieces(kBare, "file:///opt/pandrel")},
        PageCase{"TrailingNull", QString::fromLatin1(clsid::Dossel) + QChar(0), "/opt/pandrel/",
                 ninePieces(kBare, "file:///opt/pandrel")},
        PageCase{"NotRegistered", QString(), "/opt/pandrel", ninePieces("", "file:///opt/pandrel")},
        PageCase{"BlankAndChineseInPath", QString::fromLatin1(clsid::Dossel), "/home/李 四/pandrel",
                 ninePieces(kBare, "file:///home/%E6%9D%8E%20%E5%9B%9B/pandrel")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EditorPageEscaping, QuotesAndMarkupInPastedTextStayText)
{
    const QString page = editorPageHtml(QStringLiteral("{x'><script>alert(1)</script>}"),
                                        QStringLiteral("/tmp/a'b\"c<d>&e"));
    EXPECT_FALSE(page.contains(QStringLiteral("<script")));
    EXPECT_FALSE(page.contains(QStringLiteral("<d>")));
    EXPECT_TRUE(page.contains(QStringLiteral("classid='clsid:x&#39;&gt;&lt;script&gt;")));
    // Every single quote left in the page is one of the attribute delimiters of
    // the page with a plain class identifier and directory.
    const QString plain = editorPageHtml(QString::fromLatin1(clsid::Dossel), "/tmp/x");
    // One unescaped quote or angle bracket would make this page's count larger than the plain
    // page's.
    EXPECT_EQ(page.count(QLatin1Char('\'')), plain.count(QLatin1Char('\'')));
    EXPECT_EQ(page.count(QLatin1Char('<')), plain.count(QLatin1Char('<')));
    // Two encodings meet here. The file address turns the double quote and the angle brackets into
    // %22, %3C and %3E; it leaves the single quote and the ampersand alone, which HTML escaping
    // then turns into entities.
    EXPECT_TRUE(
        page.contains(QStringLiteral("href='file:///tmp/a&#39;b%22c%3Cd%3E&amp;e/help.htm'")));
}

// Hands out the fake's windows, putting blank.htt's marker into a window's page
// only after the window has been asked for its document a few times.
class SlowLoadingAccess final : public IBrowserAccess {
public:
    explicit SlowLoadingAccess(FakeBrowserAccess& inner, int pollsBeforeLoad)
        : m_inner(inner), m_pollsBeforeLoad(pollsBeforeLoad)
    {
    }
    std::optional<int> shellWindowCount() override { return m_inner.shellWindowCount(); }
    std::unique_ptr<IBrowser> shellWindowItem(int index) override
    {
        return m_inner.shellWindowItem(index);
    }
    std::unique_ptr<IBrowser> createBrowser() override
    {
        // A statement of its own, because created.back() is this window's state only once
        // createBrowser() has run, and the order in which function arguments are evaluated is not
        // fixed.
        std::unique_ptr<IBrowser> window = m_inner.createBrowser();
        return std::make_unique<Window>(std::move(window), m_inner.created.back(),
                                        m_pollsBeforeLoad);
    }

private:
    class Window final : public IBrowser {
    public:
        Window(std::unique_ptr<IBrowser> inner, std::shared_ptr<FakeBrowserState> state, int polls)
            : m_inner(std::move(inner)), m_state(std::move(state)), m_polls(polls)
        {
        }
        std::unique_ptr<IDocument> document() override
        {
            // Looks before navigation are not counted. With 3 polls, the first three looks after
            // it see 3, 2 and 1; the fourth sees 0, adds the marker and leaves -1, which keeps it
            // from being added again. The document is fetched afterwards, so the fourth look
            // already finds it.
            if (!m_state->navigatedTo.isEmpty() && m_polls >= 0 && m_polls-- == 0) {
                FakeNode marker;
                marker.tag = "META";
                marker.name = "pandrel-blank";
                m_state->page->add(marker);
            }
            return m_inner->document();
        }
        std::optional<WindowId> hwnd() override { return m_inner->hwnd(); }
        bool setToolBar(bool on) override { return m_inner->setToolBar(on); }
        bool setMenuBar(bool on) override { return m_inner->setMenuBar(on); }
        bool setVisible(bool on) override { return m_inner->setVisible(on); }
        bool navigate(const QString& a) override { return m_inner->navigate(a); }

    private:
        std::unique_ptr<IBrowser> m_inner;
        // Shared with the fake, so a marker added here appears in the document that the inner
        // window hands out.
        std::shared_ptr<FakeBrowserState> m_state;
        int m_polls;
    };

    FakeBrowserAccess& m_inner;
    int m_pollsBeforeLoad;
};

class OpenEditorPageTest : public ::testing::Test {
protected:
    OpenEditorPageTest()
    {
        registry.defaults[kClsidKey.toLower()] = QString::fromLatin1(clsid::Dossel);
        services.settings = &store;
        services.registry = &registry;
        services.browser = &slow;
    }

    FakeSettingsStore store;
    ClassesRootRegistry registry;
    FakeBrowserAccess browsers;
    // Declared after browsers, to which it keeps a reference.
    SlowLoadingAccess slow{browsers, 3};
    Services services;
};

TEST_F(OpenEditorPageTest, WritesTheEditorPageIntoAShownWindowOnceBlankHasLoaded)
{
    OpenEditorPage(services, "/opt/pandrel");

    ASSERT_EQ(browsers.created.size(), 1u);
    const FakeBrowserState& w = *browsers.created[0];
    EXPECT_TRUE(w.toolBar);
    EXPECT_TRUE(w.menuBar);
    EXPECT_TRUE(w.visible);
    EXPECT_EQ(w.navigatedTo, "file:///opt/pandrel/blank.htt");
    EXPECT_EQ(w.page->written, ninePieces(kBare, "file:///opt/pandrel"));
}

TEST_F(OpenEditorPageTest, WaitsForTheBlankPageBeforeWriting)
{
    // The marker appears only on the fourth look at the document; a caller
    // that wrote at once would never have looked that often.
    OpenEditorPage(services, "/opt/pandrel");
    const FakeBrowserState& w = *browsers.created[0];
    ASSERT_FALSE(w.page->written.isEmpty());
    ASSERT_EQ(w.page->nodes.size(), 1u) << "the page had loaded when the write came";
}

TEST_F(OpenEditorPageTest, WritesWhateverDocumentThereIsWhenTheLoadNeverEnds)
{
    // A million looks are far more than 200 ms is meant to allow, so the timeout has to end this
    // wait.
    SlowLoadingAccess never{browsers, 1'000'000};
    services.browser = &never;
    OpenEditorPage(services, "/opt/pandrel", 200ms);
    ASSERT_EQ(browsers.created.size(), 1u);
    EXPECT_EQ(browsers.created[0]->page->written, ninePieces(kBare, "file:///opt/pandrel"));
}

TEST_F(OpenEditorPageTest, UnregisteredControlGivesAnEmptyObject)
{
    // Without the registry entry the page is still opened and written, with nothing after
    // "clsid:".
    registry.defaults.clear();
    OpenEditorPage(services, "/opt/pandrel");
    EXPECT_TRUE(browsers.created[0]->page->written.contains("classid='clsid:'></object>"));
}

TEST_F(OpenEditorPageTest, EveryMenuChoiceOpensItsOwnWindowAndMarksHelp)
{
    mnu_WebEdit1_Click(services, "/opt/pandrel");
    mnu_WebEdit1_Click(services, "/opt/pandrel");
    ASSERT_EQ(browsers.created.size(), 2u);
    for (const auto& w : browsers.created)
        EXPECT_EQ(w->page->written, ninePieces(kBare, "file:///opt/pandrel"));
    // Read under another case than in the test below; section and key names are matched without
    // regard to it.
    EXPECT_EQ(store.get("webinfo", "HELP"), "webedit");
}

TEST_F(OpenEditorPageTest, NoBrowserServiceDoesNothing)
{
    services.browser = nullptr;
    mnu_WebEdit1_Click(services, "/opt/pandrel");
    // The help mark does not depend on a window: it is stored even without a browser service.
    EXPECT_EQ(store.get("WebInfo", "Help"), "webedit");
}

} // namespace
