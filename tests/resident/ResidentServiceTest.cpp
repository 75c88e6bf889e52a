// The resident program's menus and commands as its bus interface serves them:
// each menu as the resident window would pop it at that moment, and each
// command run against the browser window the caller names, with the real
// fillers and locator over a fake browser that serves a named window beside
// a frontmost one.
#include "MainFrm/Kestrup/ResidentService.h"
#include "DeepIdx/Tessik/KeyTxt.h"
#include "MainFrm/Kestrup/FrmKestrupMain.h"
#include "PrintQString.h"
#include "common/StoreLayout.h"
#include "components/Plenvo/Fillin.h"
#include "components/Scoutel/FindIE.h"
#include "fakes/FakeBrowserAccess.h"
#include "fakes/FakeComponentRuntime.h"
#include "fakes/FakeMessageBoxes.h"
#include "fakes/FakeSettingsStore.h"
#include "fakes/FakeShell.h"
#include "fakes/FakeWindowSystem.h"
#include "platform/ClassIds.h"
#include "support/SessionSupport.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace pandrel;

namespace {

// The bus name and tab number together name the second browser window. A request that gives
// another name, such as the one ending in p9, finds no window here.
const QString kBridge = QStringLiteral("org.pandrel.Browser.Bridge.p42");
// Bit 31 is set, so the number does not fit a signed int and has to stay a uint all the way to
// Choose.
constexpr uint kTab = 0x80000001u;
constexpr WindowId kFront = 0x500001;

QJsonObject parse(const QString& json)
{
    // An answer that is not a JSON object parses to an empty one, so it fails in the expectations
    // that follow instead of here.
    return QJsonDocument::fromJson(json.toUtf8()).object();
}

// The shown entries of a menu, each as "text" with a tick as "✓text" and a
// separator as "-"; hidden entries left out, as a menu leaves them out.
QStringList shown(const QJsonObject& menu)
{
    QStringList out;
    for (const QJsonValue& v : menu.value(QStringLiteral("entries")).toArray()) {
        const QJsonObject e = v.toObject();
        // A missing "visible" key reads as false, so an entry has to say that it is visible to be
        // listed.
        if (!e.value(QStringLiteral("visible")).toBool()) continue;
        if (e.value(QStringLiteral("separator")).toBool())
            out << QStringLiteral("-");
        else
            out << (e.value(QStringLiteral("checked")).toBool() ? QStringLiteral("✓") : QString()) +
                       e.value(QStringLiteral("text")).toString();
    }
    return out;
}

// Puts the real window and service over fake surroundings. Tests call choose() or a menu method,
// then look at the store and the two fake pages. The members are public because the check
// functions of the choice cases are lambdas outside the class. Members are destroyed in reverse
// order, so the service goes before the window it refers to, and both go before the fakes.
class ResidentServiceTest : public ::testing::Test {
public:
    void SetUp() override
    {
        // The pointers are set before anything is built from services. They point to members of
        // the fixture, which keeps ownership.
        services.settings = &store;
        services.messages = &messages;
        services.shell = &shell;
        services.browser = &browsers;
        services.windows = &windows;
        services.runtime = &runtime;
        // The real fillers and locator: what a choice does is theirs.
        runtime.add("Plenvo.Fillin", clsid::Fillin,
                    [this] { return ComPtr<>(new Fillin(services)); });
        runtime.add("Tessik.KeyTxt", clsid::KeyTxt,
                    [this] { return ComPtr<>(new KeyTxt(services)); });
        runtime.add("Scoutel.FindIE", clsid::FindIE,
                    [this] { return ComPtr<>(new FindIE(services)); });
        QFile page(dir.path() + "/page.txt");
        page.open(QIODevice::WriteOnly);
        // Each line is one site, and its position is the index a choice uses: 1 is 样板 and 2 is 新浪.
        page.write("样板|online.htt|\r\n新浪|http://www.sina.com.cn|\r\n");
        page.close();

        // A browser window in front, and the tab a request names elsewhere.
        windows.addFront(kFront, QStringLiteral("前 - Microsoft Internet Explorer"));
        front = browsers.addShellWindow(kFront);
        // The front page's email box is nodes[0]. A profile run against the wrong window would
        // write there, which is what the tests look for.
        front->page->activeIndex = front->page->input(QStringLiteral("email"));
        named = browsers.addNamedWindow(kBridge, kTab);
        // On the named page the focused zzbox is nodes[0] and email is nodes[1]. The two differ so
        // that filling the focused box can be told from filling a box by its name.
        named->page->activeIndex = named->page->input(QStringLiteral("zzbox"));
        named->page->input(QStringLiteral("email"));

        window = std::make_unique<FrmKestrupMain>(services, dir.path());
        // The handler does nothing, so a popup in a test opens no menu and waits for no user.
        window->setPopupHandler([](QMenu*, const QPoint&) {});
        window->Form_Load();
        // No bus: the methods are called as the adaptor calls them.
        service = std::make_unique<ResidentService>(*window, &browsers,
                                                    QDBusConnection(QStringLiteral("none")));
    }
    // A choice runs right after its answer.
    bool choose(const QString& command, int index, const QString& bus = kBridge, uint tab = kTab)
    {
        // The answer is kept before events are processed, since the command itself runs from the
        // event loop. Without processEvents the checks would look at pages not yet filled. After a
        // refusal it would also bring out a command queued by mistake.
        const bool taken = service->Choose(command, index, bus, tab);
        QCoreApplication::processEvents();
        return taken;
    }
    // The expected text comes from the store, so the tests do not repeat the sample data. Field 11
    // is the e-mail address.
    QString value(int slot, int field) { return StoreLayout::fieldValue(store, slot, field); }

    QTemporaryDir dir;
    test::FakeSettingsStore store;
    test::FakeMessageBoxes messages;
    test::FakeShell shell;
    test::FakeBrowserAccess browsers;
    test::FakeWindowSystem windows;
    test::FakeComponentRuntime runtime;
    Services services;
    std::shared_ptr<test::FakeBrowserState> front;
    std::shared_ptr<test::FakeBrowserState> named;
    std::unique_ptr<FrmKestrupMain> window;
    std::unique_ptr<ResidentService> service;
};

TEST_F(ResidentServiceTest, EachMenuIsServedAsItWouldShowNow)
{
    // The two sample profiles, the first current.
    const QJsonObject profiles = parse(service->ProfileMenu());
    EXPECT_EQ(profiles.value("title").toString(), "选择填表资料");
    EXPECT_EQ(shown(profiles),
              QStringList({"编辑_添加", "-", "✓网站登录资料示例", "张三的个人资料"}));
    // Hidden slots are there, not shown; the editor entry takes no tick.
    const QJsonArray entries = profiles.value("entries").toArray();
    // The editor entry and the separator come first, then one entry for each slot, shown or not.
    // Slot n is therefore at n + 1, and entry 3 below carries index 2.
    EXPECT_EQ(entries.size(), 2 + KestrupMenus::kProfiles);
    EXPECT_FALSE(entries.at(0).toObject().contains("checked"));
    EXPECT_EQ(entries.at(0).toObject().value("command").toString(), "mnu_WebEdit1");
    EXPECT_EQ(entries.at(3).toObject().value("command").toString(), "mnu_Web");
    EXPECT_EQ(entries.at(3).toObject().value("index").toInt(), 2);

    // Each read refreshes as its popup path does: another program's changes
    // show, a caption's ampersand as itself.
    store.set(StoreLayout::slotSection(3), "1", "A&B");
    // Making slot 2 current moves the tick and also decides whose custom labels the field menu
    // shows, so the label for field 16 is stored in slot 2.
    StoreLayout::setFlag(store, 2);
    store.set(StoreLayout::slotSection(2), StoreLayout::customLabelKey(16), "微信号");
    EXPECT_EQ(shown(parse(service->ProfileMenu())),
              QStringList({"编辑_添加", "-", "网站登录资料示例", "✓张三的个人资料", "A&B"}));
    const QJsonObject fields = parse(service->FieldMenu());
    EXPECT_EQ(fields.value("title").toString(), "填表功能扩展");
    const QStringList fieldTexts = shown(fields);
    // The field menu has no entries ahead of the fields, so field n is at n - 1. The size is
    // asserted because the at() calls below need those positions to exist.
    ASSERT_EQ(fieldTexts.size(), 22);
    EXPECT_EQ(fieldTexts.at(10), "11.电子邮件");
    EXPECT_EQ(fieldTexts.at(15), "16.微信号");

    QFile page(dir.path() + "/page.txt");
    // The window is already loaded when this third site is added, so it can show up only if the
    // menu reads the file again.
    ASSERT_TRUE(page.open(QIODevice::Append));
    page.write("搜狐|http://www.sohu.com|\r\n");
    page.close();
    const QJsonObject sites = parse(service->SiteMenu());
    EXPECT_EQ(sites.value("title").toString(), "选择登录网站");
    EXPECT_EQ(shown(sites), QStringList({"编辑_添加", "-", "样板", "新浪", "搜狐"}));
}

// Every command against the named tab: the frontmost window is never touched.
struct ChoiceCase {
    const char* what;
    const char* command;
    int index;
    // Runs after the command has been carried out, with the fixture of that test.
    std::function<void(ResidentServiceTest&)> check;
};

class ResidentChoiceTest : public ResidentServiceTest,
                           public ::testing::WithParamInterface<ChoiceCase> {};

TEST_P(ResidentChoiceTest, RunsAgainstTheNamedWindowOnly)
{
    const ChoiceCase& c = GetParam();
    EXPECT_TRUE(choose(QLatin1String(c.command), c.index)) << c.what;
    c.check(*this);
    // These checks hold for every case: no fill in the front page, no navigation there and no new
    // browser window opened.
    EXPECT_FALSE(front->page->nodes[0].written) << c.what;
    EXPECT_TRUE(front->navigatedTo.isEmpty()) << c.what;
    EXPECT_TRUE(browsers.created.empty()) << c.what;
    EXPECT_FALSE(browsers.target()) << "the target goes with the command";
}

INSTANTIATE_TEST_SUITE_P(
    Commands, ResidentChoiceTest,
    ::testing::Values(
        ChoiceCase{"a profile fills the tab and becomes current", "mnu_Web", 2,
                   [](ResidentServiceTest& t) {
                       // Slot 2 is chosen, so its field 11 goes to the box named email, not to the
                       // focused one.
                       EXPECT_EQ(t.named->page->nodes[1].value, t.value(2, 11));
                       EXPECT_EQ(StoreLayout::flagText(t.store), "2");
                       EXPECT_EQ(shown(parse(t.service->ProfileMenu())).at(3), "✓张三的个人资料");
                   }},
        ChoiceCase{"a field fills the tab's focused box and learns its name", "mnu_Key", 11,
                   [](ResidentServiceTest& t) {
                       // No profile was chosen, so slot 1 is still current and supplies the value,
                       // which goes to the focused zzbox.
                       EXPECT_EQ(t.named->page->nodes[0].value, t.value(1, 11));
                       // The bars on both sides make this match the whole name and not a part of a
                       // longer one.
                       EXPECT_TRUE(StoreLayout::learnedList(t.store, 11).contains("|zzbox|"));
                       EXPECT_EQ(shown(parse(t.service->FieldMenu())).at(10), "✓11.电子邮件");
                   }},
        ChoiceCase{"a site opens in the tab", "mnu_IEaddress", 2,
                   [](ResidentServiceTest& t) {
                       EXPECT_EQ(t.named->navigatedTo, "http://www.sina.com.cn");
                       EXPECT_TRUE(t.named->visible);
                   }}),
    [](const ::testing::TestParamInfo<ChoiceCase>& info) {
        // The command becomes part of the test's name, which allows letters, digits and
        // underscores and must be unique. A second case for the same command would need another
        // naming.
        return std::string(info.param.command);
    });

TEST_F(ResidentServiceTest, NoWindowNamedIsTheFrontmostAsTheMenusHaveIt)
{
    // An empty bus name with tab 0 stands for no window named.
    EXPECT_TRUE(choose("mnu_Web", 1, QString(), 0));
    EXPECT_EQ(front->page->nodes[0].value, value(1, 11));
    EXPECT_FALSE(named->page->nodes[1].written);
}

// A choice the menus do not offer, or for a window no browser of this user
// shows, is refused and runs nothing.
TEST_F(ResidentServiceTest, ChoicesTheMenusDoNotOfferAreRefused)
{
    struct Case {
        const char* what;
        const char* command;
        int index;
        QString bus;
    };
    // Each case breaks one condition. The samples fill slots 1 and 2, so slot 5 is hidden; the
    // fields end at 22; sites count from 1.
    const Case cases[] = {
        {"an unknown command", "mnu_Exit", 0, kBridge},
        {"a profile slot the menu hides", "mnu_Web", 5, kBridge},
        {"a field past the last", "mnu_Key", 23, kBridge},
        {"no site", "mnu_IEaddress", 0, kBridge},
        {"a window nobody serves", "mnu_Web", 1, QStringLiteral("org.pandrel.Browser.Bridge.p9")},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(choose(QLatin1String(c.command), c.index, c.bus)) << c.what;
    }
    EXPECT_FALSE(named->page->nodes[0].written);
    EXPECT_FALSE(named->page->nodes[1].written);
    EXPECT_FALSE(front->page->nodes[0].written);
    // Had slot 5 been accepted, it would have become the current profile here.
    EXPECT_EQ(StoreLayout::flagText(store), "1");
}

} // namespace

// The service on a bus of the test's own that lets any user connect (a
// session bus lets only its user): a program of this user reads the menus,
// one of another user is refused, and the menus stay unread for it.
TEST_F(ResidentServiceTest, OnlyProgramsOfTheSameUserAreServed)
{
    // Only root can switch the caller to another user id below.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to call as another user";
    if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
        GTEST_SKIP() << "needs dbus-daemon and setpriv";
    QTemporaryDir busDir;
    // A temporary directory is closed to other users. Without the right to pass through it, the
    // foreign caller would fail at the socket and never reach the service's own refusal.
    QFile::setPermissions(busDir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                             QFile::ExeOther | QFile::ExeGroup);
    const QString address = QStringLiteral("unix:path=%1/bus").arg(busDir.path());
    QFile config(busDir.path() + "/bus.conf");
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    // The policy lets every user connect, send and receive, so an AccessDenied can be put down to
    // the service and not to the bus.
    config.write(QStringLiteral(R"(<!DOCTYPE busconfig PUBLIC
 "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow send_destination="*"/>
    <allow own="*"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
)")
                     .arg(address)
                     .toUtf8());
    config.close();
    QProcess daemon;
    // With --nofork the daemon stays this process's child, so the kill at the end reaches it.
    daemon.start(
        QStringLiteral("dbus-daemon"),
        {QStringLiteral("--nofork"), QStringLiteral("--config-file=") + config.fileName()});
    ASSERT_TRUE(daemon.waitForStarted(5000));
    // A started process is not yet listening; the socket file shows that clients can connect.
    ASSERT_TRUE(test::waitUntil([&] { return QFile::exists(busDir.path() + "/bus"); }, 10000));
    {
        QDBusConnection bus = QDBusConnection::connectToBus(address, QStringLiteral("own-bus"));
        ASSERT_TRUE(bus.isConnected());
        ResidentService served(*window, &browsers, bus);
        ASSERT_TRUE(served.start());
        // The arguments in "as" go to setpriv ahead of the command; an empty list keeps the test's
        // own user.
        const auto call = [&](const QStringList& as) {
            QProcess caller;
            // dbus-send prints an error reply to standard error, so the channels are merged to
            // catch a refusal too.
            caller.setProcessChannelMode(QProcess::MergedChannels);
            caller.start(QStringLiteral("setpriv"),
                         as + QStringList{QStringLiteral("dbus-send"), "--bus=" + address,
                                          QStringLiteral("--print-reply"),
                                          QStringLiteral("--dest=org.pandrel.Kestrup"),
                                          QStringLiteral("/org/pandrel/Kestrup"),
                                          QStringLiteral("org.pandrel.Kestrup.ProfileMenu")});
            // The service answers from this same thread, so its events must go on while dbus-send
            // waits. A blocking waitForFinished would hold up the very reply it waits for.
            test::waitUntil([&] { return caller.state() == QProcess::NotRunning; }, 15000, 10);
            return QString::fromUtf8(caller.readAll());
        };
        const QString own = call({});
        EXPECT_TRUE(own.contains(QStringLiteral("张三的个人资料"))) << own.toStdString();
        const QString foreign =
            call({QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                  QStringLiteral("--clear-groups")});
        EXPECT_TRUE(foreign.contains(QStringLiteral("AccessDenied"))) << foreign.toStdString();
        // A refusal must not carry any of the profile names along with it.
        EXPECT_FALSE(foreign.contains(QStringLiteral("张三"))) << foreign.toStdString();
    }
    // The block above has ended, so the service and the local connection object are gone before
    // the named connection is dropped.
    QDBusConnection::disconnectFromBus(QStringLiteral("own-bus"));
    daemon.kill();
    daemon.waitForFinished(5000);
}
