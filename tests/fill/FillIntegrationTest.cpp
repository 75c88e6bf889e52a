// The fillers on the real browser, window system, store and component runtime.
#include "DeepIdx/IKeyTxt.h"
#include "common/SqliteSettingsStore.h"
#include "common/StoreLayout.h"
#include "components/Plenvo/Fillin.h"
#include "components/browseraccess/DBusBrowserAccess.h"
#include "fakes/FakeMessageBoxes.h"
#include "platform/runtime/DlComponentRuntime.h"
#include "platform/sodium/SodiumDataProtection.h"
#include "platform/sqlite/SqliteRegistry.h"
#include "platform/x11/X11WindowSystem.h"
#include "support/ComponentLibrary.h"
#include "support/SessionSupport.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <gtest/gtest.h>

#include <map>

// Failures show the controls' texts, not their bytes.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << s.toStdString();
}

namespace pandrel {
namespace {

QApplication& app()
{
    static int argc = 1;
    static char name[] = "fill_integration_test";
    static char* argv[] = {name, nullptr};
    static QApplication instance(argc, argv);
    return instance;
}

using test::waitUntil;

QString fixture(const QString& fragment = {}, const QString& page = QStringLiteral("register.html"))
{
    QUrl url = QUrl::fromLocalFile(QStringLiteral(PANDREL_SOURCE_DIR "/tests/fill/pages/") + page);
    if (!fragment.isEmpty()) url.setFragment(fragment);
    return url.toString();
}

// Every control's value as the page's own listeners last saw it, by position.
using Controls = std::map<int, QString>;

Controls controls(IBrowser& browser)
{
    Controls out;
    auto doc = browser.document();
    if (!doc) return out;
    auto info = doc->allInfo();
    if (!info) return out;
    for (int i = 0; i < int(info->size()); ++i) {
        if ((*info)[std::size_t(i)].tagName != QLatin1String("PRE")) continue;
        auto texts = doc->innerTexts({i});
        if (!texts || !(*texts)[0]) return out;
        for (const QString& line : (*texts)[0]->split(QLatin1Char('\n'))) {
            const int bar = int(line.indexOf(QLatin1Char('|')));
            if (bar > 0) out[line.left(bar).toInt()] = line.mid(bar + 1);
        }
    }
    return out;
}

// The page as loaded, before any fill.
const Controls kUntouched = {
    {0, "email="},    {1, "f_0012=old"}, {2, "password="}, {3, "x1="},          {4, "x2="},
    {5, "=nameless"}, {6, "city=A"},     {7, "comments="}, {8, "remarks=keep"}, {9, "F_Extra="},
    {10, "email=on"}, {11, "email=on"},  {12, "name=h"},   {13, "email=Go"},    {14, "tel=r"},
    {15, "tel=b"},    {16, "tel="},
};

Controls with(Controls c, const std::map<int, QString>& changes)
{
    for (const auto& [i, v] : changes)
        c[i] = v;
    return c;
}

class FillIntegration : public ::testing::Test {
protected:
    static void SetUpTestSuite() { app(); }

    FillIntegration()
        : registry(dir.filePath("user.db"), dir.filePath("machine.db")),
          protection(dir.filePath("key")), store(dir.filePath("settings.db"), protection),
          runtime(registry), browsers(QStringLiteral(PANDREL_APPDIR "/pandrel-browser"))
    {
        services.settings = &store;
        services.registry = &registry;
        services.windows = &windows;
        services.messages = &messages;
        services.browser = &browsers;
        services.runtime = &runtime;
        runtime.setServices(services);
    }

    void SetUp() override
    {
        ASSERT_TRUE(windows.hasDisplay());
        for (const char* lib : {"libPlenvo.so", "libScoutel.so", "libTessik.so", "libHintara.so"})
            ASSERT_TRUE(registerLibrary(QStringLiteral(PANDREL_APPDIR "/") + QLatin1String(lib)))
                << lib;
        store.setValue(kApp, "Tag", "RegAlready", "RegAlready");
        for (int k = 1; k <= 22; ++k)
            store.setValue(kApp, "Tag", QString::number(k), "|");
        // The name and caption rules alone, unless a test asks for more.
        store.setValue(kApp, "Options", "Recognition", "classic");
        store.setValue(kApp, "WebInfo", "Flag", "1");
        for (int k = 1; k <= 22; ++k)
            if (k != 15)
                store.setValue(kApp, "WebInfo1", QString::number(k), QStringLiteral("值%1").arg(k));
        store.setProtectedValue(kApp, "WebInfo1", "15", "pw-秘密");
    }

    bool registerLibrary(const QString& path)
    {
        return test::ComponentLibrary(path).registerServer(registry) == 0;
    }

    // A shown browser window on the fixture, in front of every other window.
    std::unique_ptr<IBrowser> openFixture(const QString& fragment = {})
    {
        return openPage(QStringLiteral("register.html"), fragment, kUntouched);
    }

    // The same for another page of the fixture folder, showing untouched controls.
    std::unique_ptr<IBrowser> openPage(const QString& page, const QString& fragment,
                                       const Controls& untouched)
    {
        auto b = browsers.createBrowser();
        EXPECT_TRUE(b);
        if (!b) return b;
        b->setVisible(true);
        b->navigate(fixture(fragment, page));
        EXPECT_TRUE(waitUntil([&] { return controls(*b) == untouched; })) << page.toStdString();
        bringToFront(*b);
        return b;
    }

    void fill(Fillin::Walk walk)
    {
        ComPtr<Fillin> f(new Fillin(services));
        f->setWalk(walk);
        f.reset();
    }

    void bringToFront(IBrowser& b)
    {
        const WindowId id = b.hwnd().value_or(0);
        windows.raiseAndActivate(id);
        EXPECT_TRUE(waitUntil([&] {
            for (WindowId w : windows.topLevelWindows())
                if (windows.windowTitle(w).contains(
                        QLatin1String(" - Microsoft Internet Explorer")))
                    return w == id;
            return false;
        }));
    }

    void fill()
    {
        ComPtr<> f = runtime.createByProgId(QStringLiteral("Plenvo.Fillin"));
        ASSERT_TRUE(f);
        f.reset();
    }

    void tagBack(short index, const QString& word)
    {
        ComPtr<> k = runtime.createByProgId(QStringLiteral("Tessik.KeyTxt"));
        ASSERT_TRUE(k);
        IKeyTxt* keyTxt = k.as<IKeyTxt>(IID_IKeyTxt);
        ASSERT_NE(keyTxt, nullptr);
        keyTxt->TagBack(index, word);
    }

    QTemporaryDir dir;
    SqliteRegistry registry;
    SodiumDataProtection protection;
    SqliteSettingsStore store;
    DlComponentRuntime runtime;
    X11WindowSystem windows;
    DBusBrowserAccess browsers;
    test::FakeMessageBoxes messages;
    Services services;
};

const std::map<int, QString> kFilled = {
    {0, "email=值11"}, {1, "f_0012=值12"},  {2, "password=pw-秘密"},
    {3, "x1=值10"},    {7, "comments=值4"},
};

TEST_F(FillIntegration, OnlyTheFrontmostWindowGetsWhatTheRulesPredict)
{
    auto back = openFixture();
    auto front = openFixture();
    ASSERT_TRUE(back && front);
    fill();
    EXPECT_TRUE(waitUntil([&] { return controls(*front) == with(kUntouched, kFilled); }));
    EXPECT_EQ(controls(*front), with(kUntouched, kFilled));
    EXPECT_EQ(controls(*back), kUntouched);
}

TEST_F(FillIntegration, BatchAndElementWalksAgreeOnTheRealPage)
{
    auto b = openFixture();
    ASSERT_TRUE(b);
    ComPtr<Fillin> byElement(new Fillin(services));
    byElement->setWalk(Fillin::Walk::ElementByElement);
    byElement.reset();
    EXPECT_EQ(controls(*b), with(kUntouched, kFilled));
}

// The caption look-back's limits, learned names, custom captions and the
// kinds of box, as the page runs the rules (batch) and as the element walk
// reads them one by one: both give the same, expected, result.
TEST_F(FillIntegration, BothWalksKeepTheCaptionAndNameRulesLimits)
{
    const Controls untouched = {
        {0, "fourth_back="},    {1, "fifth_back="},  {2, "h="},
        {3, "behind_hidden="},  {4, "wide_blanks="}, {5, "nearest_unknown="},
        {6, "blank_nearest="},  {7, "EMAIL="},       {8, "x|email="},
        {9, "custom_caption="}, {10, "cust_x="},     {11, "zip_area_by_caption="},
        {12, "Description="},   {13, "secret="},     {14, "typed="},
    };
    const Controls filled = with(untouched, {{0, "fourth_back=值11"},
                                             {4, "wide_blanks=值12"},
                                             {6, "blank_nearest=值13"},
                                             {7, "EMAIL=值11"},
                                             {9, "custom_caption=值17"},
                                             {10, "cust_x=值18"},
                                             {12, "Description=值4"},
                                             {13, "secret=pw-秘密"},
                                             {14, "typed=值14"}});
    ASSERT_TRUE(StoreLayout::apply(store, {StoreLayout::writeCustomLabel(1, 17, "推荐人"),
                                           StoreLayout::writeLearnedList(18, "|cust_x|")}));
    for (Fillin::Walk walk : {Fillin::Walk::Batch, Fillin::Walk::ElementByElement}) {
        SCOPED_TRACE(walk == Fillin::Walk::Batch ? "batch" : "element by element");
        auto b = openPage(QStringLiteral("lookback.html"), {}, untouched);
        ASSERT_TRUE(b);
        fill(walk);
        EXPECT_TRUE(waitUntil([&] { return controls(*b) == filled; }));
        EXPECT_EQ(controls(*b), filled);
    }
}

// Each value that arrives makes the page's listener add an element above the
// form, or take one away, which moves every later element in the collection.
TEST_F(FillIntegration, EveryValueLandsInItsOwnBoxWhileThePageAddsOrRemovesElements)
{
    const Controls untouched = {
        {0, "username="}, {1, "email="}, {2, "tel="}, {3, "password="}, {4, "comments="},
    };
    const Controls filled = {
        {0, "username=值8"},     {1, "email=值11"},   {2, "tel=值12"},
        {3, "password=pw-秘密"}, {4, "comments=值4"},
    };
    for (const char* change : {"insert", "remove"}) {
        SCOPED_TRACE(change);
        auto b = openPage(QStringLiteral("shifting.html"), QLatin1String(change), untouched);
        ASSERT_TRUE(b);
        fill();
        EXPECT_EQ(controls(*b), filled);
    }
}

TEST_F(FillIntegration, BoxesAPersonCannotSeeStayEmptyInBothWalks)
{
    const Controls untouched = {
        {0, "email="},    {1, "password="}, {2, "f_0012="}, {3, "idnumber="},
        {4, "comments="}, {5, "tel="},      {6, "fax="},    {7, "address="},
        {8, "zip="},      {9, "c1="},       {10, "x1="},
    };
    const Controls filled =
        with(untouched, {{0, "email=值11"}, {1, "password=pw-秘密"}, {2, "f_0012=值12"}});
    for (Fillin::Walk walk : {Fillin::Walk::Batch, Fillin::Walk::ElementByElement}) {
        SCOPED_TRACE(walk == Fillin::Walk::Batch ? "batch" : "element by element");
        auto b = openPage(QStringLiteral("unseen.html"), {}, untouched);
        ASSERT_TRUE(b);
        fill(walk);
        EXPECT_EQ(controls(*b), filled);
    }
}

// Boxes laid out where a person cannot see them (transparent, off the page,
// clipped, inside a hidden block, covered) stay empty in both modes and both
// walks; the ones a person reaches (small, scrolled, below the fold) are filled.
TEST_F(FillIntegration, BoxesLaidOutOutOfSightStayEmptyInEveryModeAndWalk)
{
    const Controls untouched = {
        {0, "username="}, {1, "password="}, {2, "email="},   {3, "telphone="},
        {4, "idnumber="}, {5, "address="},  {6, "company="}, {7, "zip="},
        {8, "city="},     {9, "title="},    {10, "tel="},    {11, "fax="},
    };
    const Controls filled = with(untouched, {{0, "username=值8"},
                                             {1, "password=pw-秘密"},
                                             {9, "title=值1"},
                                             {10, "tel=值12"},
                                             {11, "fax=值13"}});
    struct Case {
        const char* mode;
        Fillin::Walk walk;
    };
    for (const Case& c :
         {Case{"classic", Fillin::Walk::Batch}, Case{"classic", Fillin::Walk::ElementByElement},
          Case{"enhanced", Fillin::Walk::Batch}}) {
        SCOPED_TRACE(std::string(c.mode) +
                     (c.walk == Fillin::Walk::Batch ? " batch" : " element by element"));
        store.setValue(kApp, "Options", "Recognition", QLatin1String(c.mode));
        auto b = openPage(QStringLiteral("harvest.html"), {}, untouched);
        ASSERT_TRUE(b);
        fill(c.walk);
        EXPECT_TRUE(waitUntil([&] { return controls(*b) == filled; }));
        EXPECT_EQ(controls(*b), filled);
    }
}

const Controls kNameless = {
    {0, "a_name="},    {1, "a_mobile="}, {2, "a_mail=keep"}, {3, "a_company="}, {4, "a_address="},
    {5, "a_zip="},     {6, "a_code="},   {7, "a_invite="},   {8, "b_mail="},    {9, "c_mail="},
    {10, "d_search="}, {11, "d_q="},     {12, "email="},     {13, "e_tel="},    {14, "f_name="},
    {15, "f_family="}, {16, "f_line2="}, {17, "x_extra="},
};

TEST_F(FillIntegration, EnhancedModeFillsNamelessBoxesWithinItsVetoesAndGuards)
{
    store.setValue(kApp, "Options", "Recognition", "enhanced");
    auto b = openPage(QStringLiteral("enhanced.html"), {}, kNameless);
    ASSERT_TRUE(b);
    fill();
    // Form a shows three fields; its box that holds something, the disabled
    // and read-only ones and the codes stay as they are. Form b's lone e-mail
    // box is a newsletter; c's names its field; d searches; e counts the box
    // the name rules filled; f asks for the parts of the name, and for an
    // address line Pandrel has no value for.
    const Controls filled = with(kNameless, {{0, "a_name=值10"},
                                             {1, "a_mobile=值12"},
                                             {5, "a_zip=值7"},
                                             {9, "c_mail=值11"},
                                             {12, "email=值11"},
                                             {13, "e_tel=值12"},
                                             {14, "f_name=10"},
                                             {15, "f_family=值"}});
    EXPECT_TRUE(waitUntil([&] { return controls(*b) == filled; }));
    EXPECT_EQ(controls(*b), filled);
}

TEST_F(FillIntegration, ClassicModeLeavesNamelessBoxesAlone)
{
    auto b = openPage(QStringLiteral("enhanced.html"), {}, kNameless);
    ASSERT_TRUE(b);
    fill();
    const Controls filled = with(kNameless, {{12, "email=值11"}});
    EXPECT_TRUE(waitUntil([&] { return controls(*b) == filled; }));
    EXPECT_EQ(controls(*b), filled);
}

// The classic rules fill by name what the boxes themselves say otherwise;
// the enhanced mode takes those values back (and decides a box whose
// autocomplete token names another field anew), the classic mode keeps them.
TEST_F(FillIntegration, EnhancedModeTakesBackClassicValuesTheBoxContradicts)
{
    const Controls untouched = {{0, "keyword="}, {1, "username="}, {2, "loginName="},
                                {3, "email="},   {4, "code="},     {5, "password="}};
    struct Case {
        const char* mode;
        Controls filled;
    };
    const Case cases[] = {
        {"classic", with(untouched, {{0, "keyword=值3"},
                                     {1, "username=值8"},
                                     {3, "email=值11"},
                                     {4, "code=值7"},
                                     {5, "password=pw-秘密"}})},
        {"enhanced",
         with(untouched, {{2, "loginName=值8"}, {3, "email=值12"}, {5, "password=pw-秘密"}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        store.setValue(kApp, "Options", "Recognition", QLatin1String(c.mode));
        auto b = openPage(QStringLiteral("overrule.html"), {}, untouched);
        ASSERT_TRUE(b);
        fill();
        EXPECT_TRUE(waitUntil([&] { return controls(*b) == c.filled; }));
        EXPECT_EQ(controls(*b), c.filled);
    }
}

TEST_F(FillIntegration, NamelessBoxTaughtByItsIdIsFilledByTheNextEnhancedFill)
{
    store.setValue(kApp, "Options", "Recognition", "enhanced");
    auto b = openPage(QStringLiteral("enhanced.html"), QStringLiteral("x_extra"), kNameless);
    ASSERT_TRUE(b);
    tagBack(16, QStringLiteral(PANDREL_CHECK_WORD));
    EXPECT_TRUE(waitUntil([&] { return controls(*b)[17] == QStringLiteral("x_extra=值16"); }));
    EXPECT_EQ(store.value(kApp, "Tag", "16"), QStringLiteral("|x_extra|"));

    b->navigate(fixture({}, QStringLiteral("enhanced.html")));
    ASSERT_TRUE(waitUntil([&] { return controls(*b) == kNameless; }));
    fill();
    EXPECT_TRUE(waitUntil([&] { return controls(*b)[17] == QStringLiteral("x_extra=值16"); }));
}

// A second person's fill leaves none of the first person's values: a box the
// second profile has no value for is emptied, unless the person changed it.
TEST_F(FillIntegration, ASecondProfilesFillLeavesNoneOfTheFirstsValues)
{
    const Controls untouched = {{0, "name="}, {1, "qq1="}, {2, "phone2="},
                                {3, "note="}, {4, "m="},   {5, "t="}};
    store.setValue(kApp, "WebInfo1", "difi16", "QQ号码");
    for (int k = 1; k <= 22; ++k)
        if (k != 15 && k != 12)
            store.setValue(kApp, "WebInfo2", QString::number(k), QStringLiteral("乙%1").arg(k));
    store.setValue(kApp, "WebInfo2", "difi16", "微信");
    for (const char* mode : {"classic", "enhanced"}) {
        SCOPED_TRACE(mode);
        store.setValue(kApp, "Options", "Recognition", QLatin1String(mode));
        store.setValue(kApp, "WebInfo", "Flag", "1");
        auto b = openPage(QStringLiteral("refill.html"), {}, untouched);
        ASSERT_TRUE(b);
        fill();
        const bool enhanced = QLatin1String(mode) == QLatin1String("enhanced");
        // The page plays the person who corrects the QQ box by hand.
        Controls first =
            with(untouched, {{0, "name=值10"}, {1, "qq1=自己填的"}, {2, "phone2=值12"}});
        if (enhanced) first = with(first, {{4, "m=值11"}, {5, "t=值12"}});
        ASSERT_TRUE(waitUntil([&] { return controls(*b) == first; }));
        // The second profile has no QQ caption and no phone: the name rules
        // still write its empty phone, the person's QQ number stays, and
        // the first profile's phone leaves the box only enhanced recognition
        // knew.
        store.setValue(kApp, "WebInfo", "Flag", "2");
        fill();
        Controls second = with(untouched, {{0, "name=乙10"}, {1, "qq1=自己填的"}});
        if (enhanced) second = with(second, {{4, "m=乙11"}});
        EXPECT_TRUE(waitUntil([&] { return controls(*b) == second; }));
        EXPECT_EQ(controls(*b), second);
    }
}

TEST_F(FillIntegration, LearnedNameIsFilledByTheNextWholeFormFill)
{
    auto b = openFixture(QStringLiteral("F_Extra"));
    ASSERT_TRUE(b);
    tagBack(16, QStringLiteral(PANDREL_CHECK_WORD));
    EXPECT_TRUE(waitUntil([&] { return controls(*b)[9] == QStringLiteral("F_Extra=值16"); }));
    EXPECT_EQ(store.value(kApp, "Tag", "16"), QStringLiteral("|f_extra|"));

    b->navigate(fixture());
    ASSERT_TRUE(waitUntil([&] { return controls(*b) == kUntouched; }));
    fill();
    EXPECT_TRUE(waitUntil([&] { return controls(*b)[9] == QStringLiteral("F_Extra=值16"); }));
    EXPECT_EQ(controls(*b), with(kUntouched, with(kFilled, {{9, "F_Extra=值16"}})));
}

TEST_F(FillIntegration, FocusInATextAreaShowsTheTipAndFillsNothing)
{
    auto b = openFixture(QStringLiteral("comments"));
    ASSERT_TRUE(b);
    bool tipShown = false;
    bool topmost = false;
    QString title;
    QTimer poll;
    const QDeadlineTimer deadline(30000);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* w = QApplication::activeModalWidget();
        if (w && w->isVisible() &&
            w->metaObject()->className() == QByteArray("pandrel::KestrupDlg")) {
            tipShown = true;
            title = w->windowTitle();
            topmost = w->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
            if (auto* ok = w->findChild<QPushButton*>(QStringLiteral("Command1"))) ok->click();
        } else if (deadline.hasExpired() && w) {
            w->close();
        }
    });
    poll.start(20);
    tagBack(4, QStringLiteral(PANDREL_CHECK_WORD));
    poll.stop();
    EXPECT_TRUE(tipShown);
    EXPECT_TRUE(topmost);
    EXPECT_EQ(title, QStringLiteral("[Pandrel]提示 ！"));
    EXPECT_EQ(controls(*b), kUntouched);
    EXPECT_EQ(store.value(kApp, "Tag", "4"), QStringLiteral("|"));
}

TEST_F(FillIntegration, WrongCheckWordDoesNothing)
{
    auto b = openFixture(QStringLiteral("F_Extra"));
    ASSERT_TRUE(b);
    tagBack(16, QStringLiteral("wrong!!"));
    EXPECT_EQ(controls(*b), kUntouched);
    EXPECT_EQ(store.value(kApp, "Tag", "16"), QStringLiteral("|"));
}

// Pages built by their own script: `rows` rows of a caption, a box found by
// that caption, one found by name and an unknown one, the first row nested
// `depth` elements deep. Once its input events settle the page puts the first
// and last rows' values and how many boxes hold anything into its title,
// which is cheap to watch even on a very large page.
QString builtPage(int depth, int rows)
{
    return QStringLiteral(R"(<!DOCTYPE html><html><head><meta charset="utf-8"></head><body>
<form id="f"></form><script>
var p = document.getElementById('f');
for (var i = 0; i < %1; ++i) { var d = document.createElement('div'); p.appendChild(d); p = d; }
var row = '<div>电话：</div><input name="c"><input name="email"><input name="u">';
p.innerHTML = row;
document.getElementById('f').insertAdjacentHTML('beforeend', row.repeat(%2 - 1));
var ins = document.getElementsByTagName('input'), pending = false;
function rowAt(k) { return ins[k].value + ',' + ins[k + 1].value + ',' + ins[k + 2].value; }
function show() {
  pending = false;
  var filled = 0;
  for (var k = 0; k < ins.length; ++k) if (ins[k].value) ++filled;
  document.title = rowAt(0) + '|' + rowAt(ins.length - 3) + '|' + filled;
}
document.addEventListener('input', function () { if (!pending) { pending = true; setTimeout(show, 0); } });
show();
</script></body></html>)")
        .arg(depth)
        .arg(rows);
}

struct BuiltPageCase {
    const char* label;
    int depth;
    int rows;
};

class FillBuiltPage : public FillIntegration, public ::testing::WithParamInterface<BuiltPageCase> {
protected:
    // A shown browser window on the page, in front, once the page has built itself.
    std::unique_ptr<IBrowser> openBuilt(const BuiltPageCase& c, const QString& title)
    {
        const QString page = dir.filePath(QStringLiteral("%1.html").arg(QLatin1String(c.label)));
        QFile f(page);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(builtPage(c.depth, c.rows).toUtf8());
        f.close();
        auto b = browsers.createBrowser();
        EXPECT_TRUE(b);
        if (!b) return b;
        b->setVisible(true);
        b->navigate(QUrl::fromLocalFile(page).toString());
        EXPECT_TRUE(waitUntil([&] { return this->title(*b) == title; }, 120000))
            << this->title(*b).toStdString();
        bringToFront(*b);
        return b;
    }

    QString title(IBrowser& b)
    {
        const QString t = windows.windowTitle(b.hwnd().value_or(0));
        return t.left(t.size() - QStringLiteral(" - Microsoft Internet Explorer").size());
    }
};

TEST_P(FillBuiltPage, EveryRowIsFilledHoweverDeepOrLongThePage)
{
    const BuiltPageCase c = GetParam();
    auto b = openBuilt(c, QStringLiteral(",,|,,|0"));
    ASSERT_TRUE(b);
    fill();
    const QString filled = QStringLiteral("值12,值11,|值12,值11,|%1").arg(2 * c.rows);
    EXPECT_TRUE(waitUntil([&] { return title(*b) == filled; }, 60000));
    EXPECT_EQ(title(*b), filled);
}

INSTANTIATE_TEST_SUITE_P(Pages, FillBuiltPage,
                         ::testing::Values(BuiltPageCase{"nested2000", 2000, 1},
                                           BuiltPageCase{"nested500rows", 500, 50},
                                           BuiltPageCase{"wide100000", 0, 25000}),
                         [](const auto& info) { return std::string(info.param.label); });

// Nesting this deep ends the engine's page process while it lays the page
// out. The fill must then give up at once: it runs on the resident program's
// only thread, which would otherwise wait minutes for answers that never come.
TEST_F(FillIntegration, APageTooDeepForTheEngineEndsTheFillAtOnce)
{
    const QString page = dir.filePath(QStringLiteral("deep.html"));
    QFile f(page);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(builtPage(20000, 1).toUtf8());
    f.close();
    auto b = browsers.createBrowser();
    ASSERT_TRUE(b);
    b->setVisible(true);
    b->navigate(QUrl::fromLocalFile(page).toString());
    // Built, or the process is gone: either way the document stops answering
    // with the loading page's content.
    waitUntil(
        [&] {
            return windows.windowTitle(b->hwnd().value_or(0)).startsWith(QLatin1Char(',')) ||
                   !b->document();
        },
        60000);
    bringToFront(*b);
    QElapsedTimer clock;
    clock.start();
    fill();
    // The bus would give up on an unanswered batch call only after 300 s.
    EXPECT_LT(clock.elapsed(), 60000);
}

} // namespace
} // namespace pandrel
