// Whole-form fills of forms built with the UI kits Chinese sites use (Element
// Plus, Element UI, Ant Design, Vant), whose boxes carry no name attribute, on
// the real browser, store and component runtime. What counts is what each
// kit's own state holds afterwards, as the page shows it in <pre id="state">.
#include "common/SqliteSettingsStore.h"
#include "common/StoreLayout.h"
#include "components/browseraccess/DBusBrowserAccess.h"
#include "fakes/FakeMessageBoxes.h"
#include "platform/runtime/DlComponentRuntime.h"
#include "platform/sodium/SodiumDataProtection.h"
#include "platform/sqlite/SqliteRegistry.h"
#include "platform/x11/X11WindowSystem.h"
#include "support/ComponentLibrary.h"
#include "support/SessionSupport.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <ostream>
#include <vector>

namespace pandrel {
namespace {

using test::waitUntil;

// The kits' global builds are large and the machine is shared: a first load
// may take a while.
constexpr int kLoadMs = 90000;
constexpr int kSettleMs = 15000;

// tests/uikits over http on 127.0.0.1, so the pages load the kits from
// ../node_modules and a frame can name the same server by another host name.
class PageServer {
public:
    PageServer()
    {
        m_server.setProgram(QStringLiteral("python3"));
        m_server.setArguments(
            {QStringLiteral("-u"), QStringLiteral("-m"), QStringLiteral("http.server"),
             QStringLiteral("--bind"), QStringLiteral("127.0.0.1"), QStringLiteral("--directory"),
             QStringLiteral(PANDREL_SOURCE_DIR "/tests/uikits"), QStringLiteral("0")});
        m_server.setStandardErrorFile(QProcess::nullDevice());
        m_server.start();
        // Port 0 lets the system choose; the server names the port it got.
        static const QRegularExpression served(QStringLiteral(" port (\\d+)"));
        QByteArray said;
        waitUntil(
            [&] {
                m_server.waitForReadyRead(50);
                said += m_server.readAllStandardOutput();
                const auto m = served.match(QString::fromUtf8(said));
                if (m.hasMatch()) m_port = m.captured(1).toInt();
                return m_port > 0 || m_server.state() == QProcess::NotRunning;
            },
            20000, 0);
    }
    ~PageServer()
    {
        m_server.kill();
        m_server.waitForFinished();
    }

    int port() const { return m_port; }
    QString url(const QString& page) const
    {
        return QStringLiteral("http://127.0.0.1:%1/pages/%2").arg(m_port).arg(page);
    }

private:
    QProcess m_server;
    int m_port = 0;
};

// The page's state, nested objects flattened to "outer.inner"; empty while
// the page has not written it. A null part (a frame not yet heard from)
// shows as the key with a null value.
using State = std::map<QString, QJsonValue>;

void flatten(const QJsonObject& o, const QString& prefix, State& out)
{
    for (auto it = o.begin(); it != o.end(); ++it) {
        const QString key = prefix + it.key();
        if (it->isObject())
            flatten(it->toObject(), key + QLatin1Char('.'), out);
        else
            out[key] = *it;
    }
}

State pageState(IBrowser& browser)
{
    State out;
    auto doc = browser.document();
    if (!doc) return out;
    auto info = doc->allInfo();
    if (!info) return out;
    for (int i = 0; i < int(info->size()); ++i) {
        if ((*info)[std::size_t(i)].tagName != QLatin1String("PRE")) continue;
        auto texts = doc->innerTexts({i});
        if (!texts || !(*texts)[0]) return out;
        const QJsonDocument json = QJsonDocument::fromJson((*texts)[0]->toUtf8());
        if (json.isObject()) flatten(json.object(), {}, out);
        return out;
    }
    return out;
}

// Loaded, rendered, every part heard from, and nothing in any box yet.
bool untouched(const State& s)
{
    if (s.empty()) return false;
    for (const auto& [key, value] : s)
        if (!value.isString() || !value.toString().isEmpty()) return false;
    return true;
}

QString describe(const State& s)
{
    QJsonObject o;
    for (const auto& [key, value] : s)
        o.insert(key, value);
    return s.empty() ? QStringLiteral("not written")
                     : QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// A value of the state, as text that a failed check prints readably.
std::string text(const State& s, const QString& key)
{
    const auto it = s.find(key);
    return it == s.end() ? "<absent>" : it->second.toString().toStdString();
}

// The profile filled: a distinct value for each field these pages ask for.
const std::map<int, QString> kProfile = {
    {1, "我的资料"},
    {5, "示例科技有限公司"},
    {6, "北京市海淀区中关村大街1号"},
    {7, "100080"},
    {8, "zhangwei"},
    {9, "北京"},
    {10, "张伟"},
    {11, "zhangwei@example.com"},
    {12, "13800138000"},
    {15, "pw-秘密"},
};

std::string value(int field)
{
    return kProfile.at(field).toStdString();
}

struct KitPage {
    const char* label;
    const char* page;
    // What the kit's state holds after an enhanced fill.
    std::map<QString, int> filled;
    // Boxes that must stay empty: codes, invitations, searches.
    std::vector<QString> vetoed;
    // Keys whose fill another test decides.
    QString checkedElsewhere;
};

void PrintTo(const KitPage& c, std::ostream* os)
{
    *os << c.page;
}

const std::vector<KitPage> kPages = {
    {"ElementPlus",
     "element-plus.html",
     {{"name", 10}, {"phone", 12}, {"email", 11}, {"company", 5}, {"address", 6}, {"password", 15}},
     {"code", "invite", "search"},
     {}},
    {"ElementUI",
     "element-ui.html",
     {{"username", 8},
      {"password", 15},
      {"name", 10},
      {"email", 11},
      {"city", 9},
      {"address", 6},
      {"zip", 7}},
     {"code", "invite", "search"},
     {}},
    {"AntDesign",
     "antd.html",
     {{"xingming", 10},
      {"shouji", 12},
      {"youxiang", 11},
      {"gongsi", 5},
      {"dizhi", 6},
      {"youbian", 7},
      {"mima", 15}},
     {"yanzhengma", "yaoqing", "search"},
     {}},
    {"Vant",
     "vant.html",
     {{"phone", 12}, {"username", 8}, {"password", 15}, {"name", 10}, {"city", 9}, {"address", 6}},
     {"code", "invite", "search"},
     {}},
    // The login frame of another origin has a test of its own below.
    {"ShadowRoot",
     "shadow-frames.html",
     {{"shadow.name", 10}, {"shadow.phone", 12}, {"shadow.email", 11}, {"shadow.company", 5}},
     {"shadow.code"},
     "frame."},
    {"ShadowRootAndFrameOfTheSameOrigin",
     "shadow-frames.html?frame=same",
     {{"shadow.name", 10},
      {"shadow.phone", 12},
      {"shadow.email", 11},
      {"shadow.company", 5},
      {"frame.username", 8},
      {"frame.password", 15}},
     {"shadow.code"},
     {}},
};

class UiKitFill : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_server = std::make_unique<PageServer>(); }
    static void TearDownTestSuite() { s_server.reset(); }

    UiKitFill()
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
        ASSERT_TRUE(QFileInfo::exists(
            QStringLiteral(PANDREL_SOURCE_DIR "/tests/uikits/node_modules/.package-lock.json")))
            << "the UI kits are not installed: scripts/setup.sh runs npm ci in tests/uikits";
        ASSERT_GT(s_server->port(), 0) << "python3 -m http.server did not start";
        for (const char* lib : {"libPlenvo.so", "libScoutel.so", "libTessik.so", "libHintara.so"})
            ASSERT_EQ(
                test::ComponentLibrary(QStringLiteral(PANDREL_APPDIR "/") + QLatin1String(lib))
                    .registerServer(registry),
                0)
                << lib;
        std::vector<StoreOp> ops = StoreLayout::resetLearnedLists();
        for (const auto& [field, v] : kProfile)
            ops.push_back(StoreLayout::writeField(1, field, v));
        ASSERT_TRUE(StoreLayout::apply(store, ops));
        ASSERT_TRUE(StoreLayout::markSetUp(store));
        ASSERT_TRUE(StoreLayout::setFlag(store, 1));
    }

    void TearDown() override
    {
        // The kits' pages are heavy; a window left behind keeps only a blank page.
        for (auto& b : opened)
            b->navigate(QStringLiteral("about:blank"));
    }

    // A shown browser window on the page, in front, once the kit has
    // rendered the form and every part of the page has reported its boxes.
    IBrowser* open(const QString& page)
    {
        auto b = browsers.createBrowser();
        EXPECT_TRUE(b);
        if (!b) return nullptr;
        b->setVisible(true);
        b->navigate(s_server->url(page));
        const bool ready = waitUntil([&] { return untouched(pageState(*b)); }, kLoadMs, 100);
        EXPECT_TRUE(ready) << page.toStdString() << " did not render its form; the window shows "
                           << windows.windowTitle(b->hwnd().value_or(0)).toStdString()
                           << ", the state is " << describe(pageState(*b)).toStdString();
        if (!ready) return nullptr;
        bringToFront(*b);
        opened.push_back(std::move(b));
        return opened.back().get();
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

    void fill(StoreLayout::Recognition mode)
    {
        ASSERT_TRUE(StoreLayout::setRecognition(store, mode));
        ComPtr<> f = runtime.createByProgId(QStringLiteral("Plenvo.Fillin"));
        ASSERT_TRUE(f);
        f.reset();
    }

    static std::unique_ptr<PageServer> s_server;

    QTemporaryDir dir;
    SqliteRegistry registry;
    SodiumDataProtection protection;
    SqliteSettingsStore store;
    DlComponentRuntime runtime;
    X11WindowSystem windows;
    DBusBrowserAccess browsers;
    test::FakeMessageBoxes messages;
    Services services;
    std::vector<std::unique_ptr<IBrowser>> opened;
};

std::unique_ptr<PageServer> UiKitFill::s_server;

class UiKitPage : public UiKitFill, public ::testing::WithParamInterface<KitPage> {};

TEST_P(UiKitPage, EnhancedFillReachesTheKitsStateAndLeavesVetoedBoxesEmpty)
{
    const KitPage& c = GetParam();
    IBrowser* b = open(QLatin1String(c.page));
    ASSERT_TRUE(b);
    fill(StoreLayout::Recognition::Enhanced);

    // The kits pass a value on to their state after the input event.
    waitUntil(
        [&] {
            const State s = pageState(*b);
            for (const auto& [key, field] : c.filled)
                if (text(s, key) != value(field)) return false;
            return true;
        },
        kSettleMs);
    const State s = pageState(*b);
    for (const auto& [key, field] : c.filled)
        EXPECT_EQ(text(s, key), value(field)) << key.toStdString();
    for (const QString& key : c.vetoed)
        EXPECT_EQ(text(s, key), "") << key.toStdString();
    // Every box of the page is one the case speaks of.
    for (const auto& [key, v] : s) {
        const bool named = c.filled.count(key) ||
                           std::count(c.vetoed.begin(), c.vetoed.end(), key) ||
                           (!c.checkedElsewhere.isEmpty() && key.startsWith(c.checkedElsewhere));
        EXPECT_TRUE(named) << "the case says nothing of " << key.toStdString();
    }
}

TEST_P(UiKitPage, ClassicFillLeavesNamelessBoxesAlone)
{
    const KitPage& c = GetParam();
    IBrowser* b = open(QLatin1String(c.page));
    ASSERT_TRUE(b);
    fill(StoreLayout::Recognition::Classic);
    // The fill's writes were answered before it returned, and the kits'
    // state follows within the same turn of the page's event loop; a later
    // read sees any value that went in.
    const State s = pageState(*b);
    ASSERT_FALSE(s.empty());
    for (const auto& [key, v] : s)
        EXPECT_EQ(v.toString().toStdString(), "") << key.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Pages, UiKitPage, ::testing::ValuesIn(kPages),
                         [](const auto& info) { return std::string(info.param.label); });

// The top-level document cannot read a frame of another origin: the page
// script inside the frame answers it, and the values reach the frame's boxes.
TEST_F(UiKitFill, EnhancedFillReachesALoginFrameOfAnotherOrigin)
{
    IBrowser* b = open(QStringLiteral("shadow-frames.html"));
    ASSERT_TRUE(b);
    fill(StoreLayout::Recognition::Enhanced);
    // The shadow root's boxes show that the fill ran; the frame reports
    // its boxes by message, a moment after the writes.
    ASSERT_TRUE(
        waitUntil([&] { return text(pageState(*b), QStringLiteral("shadow.name")) == value(10); },
                  kSettleMs));
    EXPECT_TRUE(waitUntil(
        [&] { return text(pageState(*b), QStringLiteral("frame.password")) == value(15); },
        kSettleMs));
    const State s = pageState(*b);
    EXPECT_EQ(text(s, QStringLiteral("frame.username")), value(8));
    EXPECT_EQ(text(s, QStringLiteral("frame.password")), value(15));
}

} // namespace
} // namespace pandrel
