// Pandrel in Chromium, Firefox and the bundled browser as native Wayland
// clients, under the compositor tests/session/run-in-wayland.sh runs (mutter,
// KWin or sway): nothing of X11 reaches the browser there, so the browser's
// own menus (the extension's, or the bundled browser's from its toolbar
// entries) and the choice that names its window are all there is. The real resident program
// (native on Wayland too), the real bridge, pages from 127.0.0.1, keys
// through tests/session/wl-keys, the resident program's calls watched on
// the bus.
#include "browserintegration/HostManifests.h"
#include "browserproxy.h"
#include "common/SqliteSettingsStore.h"
#include "common/StoreLayout.h"
#include "components/browseraccess/BrowserBus.h"
#include "components/browseraccess/BrowserInterface.h"
#include "components/residentinterface/KestrupInterface.h"
#include "platform/Paths.h"
#include "platform/sodium/SodiumDataProtection.h"
#include "support/SessionSupport.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>
#include <cstdio>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <unistd.h>

namespace pandrel {
namespace {

using test::waitUntil;

constexpr int kEmailField = 11;
enum class Kind { Chromium, Firefox, Bundled };
const char* nameOf(Kind k)
{
    return k == Kind::Chromium ? "Chromium" : k == Kind::Firefox ? "Firefox" : "Bundled";
}

template <class F> QString fromStore(F read)
{
    SodiumDataProtection protection(Paths::protectionKeyFile());
    SqliteSettingsStore s(Paths::settingsStoreFile(), protection);
    return read(s);
}

QString currentEmail()
{
    return fromStore([](ISettingsStore& s) {
        return StoreLayout::fieldValue(s, StoreLayout::flagText(s).toInt(), kEmailField);
    });
}

// Keys to the focused window, as the compositor takes them from a program.
void keys(const QStringList& names)
{
    test::run(QStringLiteral(PANDREL_SOURCE_DIR "/tests/session/wl-keys"), names);
}

// What the resident program's menu interface is asked (see BridgeBrowsersTest).
class ResidentCalls {
public:
    bool start()
    {
        m_monitor.start(
            QStringLiteral("dbus-monitor"),
            {QStringLiteral("--session"), QStringLiteral("type='method_call',interface='%1'")
                                              .arg(QLatin1String(KestrupInterface::kService))});
        return m_monitor.waitForStarted(10000);
    }
    ~ResidentCalls()
    {
        m_monitor.kill();
        m_monitor.waitForFinished(5000);
    }
    int count(const QString& member)
    {
        m_seen += QString::fromUtf8(m_monitor.readAllStandardOutput());
        return int(m_seen.count(QStringLiteral("member=") + member + QLatin1Char('\n')));
    }

private:
    QProcess m_monitor;
    QString m_seen;
};

struct Window {
    std::shared_ptr<BrowserBus> bus;
    uint id = 0;
    QString address() const { return bus->proxy().Address(id).value(); }
    QString document() const { return bus->proxy().Document(id).value(); }
    QString value(const QString& name) const
    {
        const QString doc = document();
        auto info = bus->proxy().AllInfo(id, doc);
        info.waitForFinished();
        const QStringList names = info.argumentAt<1>();
        const int i = int(names.indexOf(name));
        if (i < 0) return QStringLiteral("<missing>");
        const int element = bus->proxy().AllItem(id, doc, i).value();
        return bus->proxy().ElementProperty(id, doc, element, QStringLiteral("value")).value();
    }
    void clearAll() const
    {
        const QString doc = document();
        auto info = bus->proxy().AllInfo(id, doc);
        info.waitForFinished();
        const QStringList tags = info.argumentAt<0>();
        QList<int> indexes;
        QStringList empty;
        for (int i = 0; i < tags.size(); ++i)
            if (tags.at(i) == QLatin1String("INPUT") || tags.at(i) == QLatin1String("TEXTAREA")) {
                indexes.append(i);
                empty.append(QString());
            }
        bus->proxy().SetValues(id, doc, indexes, empty).waitForFinished();
    }
    int windowCount() const { return bus->proxy().WindowCount().value(); }
};

class PageServer {
public:
    bool start()
    {
        m_process.start(QStringLiteral("python3"),
                        {QStringLiteral("-u"), QStringLiteral("-m"), QStringLiteral("http.server"),
                         QStringLiteral("0"), QStringLiteral("--bind"), QStringLiteral("127.0.0.1"),
                         QStringLiteral("--directory"),
                         QStringLiteral(PANDREL_SOURCE_DIR "/tests/bridge/pages")});
        static const QRegularExpression port(QStringLiteral("port (\\d+)"));
        QString said;
        return waitUntil(
            [&] {
                said += QString::fromUtf8(m_process.readAllStandardOutput());
                const auto m = port.match(said);
                if (m.hasMatch()) m_port = m.captured(1).toInt();
                return m_port != 0;
            },
            15000);
    }
    ~PageServer()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    QString url(const QString& page) const
    {
        return QStringLiteral("http://127.0.0.1:%1/%2").arg(m_port).arg(page);
    }

private:
    QProcess m_process;
    int m_port = 0;
};

class BridgeWayland : public ::testing::TestWithParam<Kind> {
protected:
    static void SetUpTestSuite()
    {
        s_server.emplace();
        ASSERT_TRUE(s_server->start());
    }
    static void TearDownTestSuite() { s_server.reset(); }

    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
            GTEST_SKIP() << "runs inside tests/session/run-in-wayland.sh";
        ASSERT_TRUE(m_calls.start());
    }
    void TearDown() override
    {
        for (QProcess* p : {&m_browser, &m_kestrup}) {
            if (p->state() == QProcess::NotRunning) continue;
            p->terminate();
            if (!p->waitForFinished(15000)) p->kill();
            p->waitForFinished(5000);
        }
    }

    static bool residentRuns()
    {
        return QDBusConnection::sessionBus()
            .interface()
            ->isServiceRegistered(KestrupInterface::kService)
            .value();
    }

    // The resident program, native on Wayland; its first start's hint is
    // answered from the keyboard (it is the focused window then).
    bool startKestrup()
    {
        m_kestrup.setProgram(QStringLiteral(PANDREL_APPDIR "/Kestrup"));
        m_kestrup.setProcessChannelMode(QProcess::ForwardedChannels);
        m_kestrup.start();
        if (!m_kestrup.waitForStarted(10000)) return false;
        return waitUntil(
            [&] {
                if (residentRuns()) return true;
                keys({QStringLiteral("Return")});
                return false;
            },
            60000, 1000);
    }

    bool startBrowser(const QString& url)
    {
        QStringList args;
        QString program;
        if (GetParam() == Kind::Bundled) {
            program = QStringLiteral(PANDREL_APPDIR "/pandrel-browser");
        } else if (GetParam() == Kind::Chromium) {
            program = QStringLiteral("chromium");
            // Started plainly, as a desktop's launcher does: native on Wayland.
            if (::geteuid() == 0) args << QStringLiteral("--no-sandbox");
            args << QStringLiteral("--disable-gpu") << QStringLiteral("--disable-quic")
                 << QStringLiteral("--no-first-run")
                 << QStringLiteral("--disable-background-networking")
                 << QStringLiteral("--disable-component-update") << QStringLiteral("--disable-sync")
                 << QStringLiteral("--password-store=basic")
                 << QStringLiteral("--disable-features=DisableLoadExtensionCommandLineSwitch")
                 << QStringLiteral("--load-extension=" PANDREL_APPDIR "/extension/chromium");
        } else {
            program = QStringLiteral("firefox-esr");
            const QString profile = m_profile.path();
            QDir().mkpath(profile + QStringLiteral("/extensions"));
            const QString xpi = profile + QStringLiteral("/extensions/") +
                                QLatin1String(HostManifests::kFirefoxExtensionId) +
                                QStringLiteral(".xpi");
            QFile::remove(xpi);
            if (!QFile::copy(QStringLiteral(PANDREL_APPDIR "/extension/pandrel.xpi"), xpi))
                return false;
            QFile prefs(profile + QStringLiteral("/user.js"));
            if (!prefs.open(QIODevice::WriteOnly)) return false;
            prefs.write(R"(user_pref("xpinstall.signatures.required", false);
user_pref("extensions.autoDisableScopes", 0);
user_pref("browser.shell.checkDefaultBrowser", false);
user_pref("browser.aboutwelcome.enabled", false);
user_pref("datareporting.policy.dataSubmissionEnabled", false);
user_pref("toolkit.telemetry.reportingpolicy.firstRun", false);
user_pref("app.normandy.enabled", false);
user_pref("app.update.auto", false);
user_pref("browser.startup.homepage_override.mstone", "ignore");
user_pref("network.captive-portal-service.enabled", false);
user_pref("browser.tabs.warnOnClose", false);
)");
            prefs.close();
            args << QStringLiteral("--no-remote") << QStringLiteral("--profile") << profile;
        }
        m_browser.setProgram(program);
        m_browser.setArguments(args << url);
        m_browser.setStandardOutputFile(QProcess::nullDevice());
        m_browser.setStandardErrorFile(QProcess::nullDevice());
        m_browser.start();
        if (!m_browser.waitForStarted(10000)) return false;
        return waitUntil([&] { return (m_window = windowShowing(url)).id != 0; }, 120000);
    }

    Window windowShowing(const QString& url, uint except = 0)
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        for (const QString& name : bus.interface()->registeredServiceNames().value()) {
            if (!name.startsWith(BrowserInterface::kBridgeServicePrefix) &&
                name != QLatin1String(BrowserInterface::kService))
                continue;
            Window w{std::make_shared<BrowserBus>(bus, name), 0};
            const int count = w.windowCount();
            for (int i = 0; i < count; ++i) {
                w.id = w.bus->proxy().WindowAt(i).value();
                if (w.id != except && w.address() == url && !w.document().isEmpty()) return w;
            }
        }
        return {};
    }

    void residentQuiet()
    {
        int last = m_calls.count(QStringLiteral("ProfileMenu"));
        QElapsedTimer still;
        still.start();
        waitUntil(
            [&] {
                const int now = m_calls.count(QStringLiteral("ProfileMenu"));
                if (now != last) {
                    last = now;
                    still.restart();
                }
                return still.elapsed() > 800;
            },
            15000);
    }

    static void residentIdle()
    {
        QDBusMessage call = QDBusMessage::createMethodCall(
            KestrupInterface::kService, KestrupInterface::kObjectPath,
            QStringLiteral("org.pandrel.Kestrup"), QStringLiteral("ProfileMenu"));
        QDBusConnection::sessionBus().call(call, QDBus::Block, 120000);
    }

    // Alt+Shift+Y opens the profile menu in the focused browser window (the
    // extension's, or the bundled browser's fill button), and names are typed
    // there until the resident program is handed a choice. How many
    // tries that took is kept in m_tries.
    bool chooseInPopup(const QStringList& names)
    {
        for (m_tries = 1; m_tries <= 4; ++m_tries) {
            const int attempt = m_tries - 1;
            residentQuiet();
            const int asked = m_calls.count(QStringLiteral("ProfileMenu"));
            keys({QStringLiteral("alt+shift+y")});
            if (!waitUntil([&] { return m_calls.count(QStringLiteral("ProfileMenu")) > asked; },
                           10000 * (attempt + 1))) {
                keys({QStringLiteral("Escape")});
                continue;
            }
            const int before = m_calls.count(QStringLiteral("Choose"));
            keys(names);
            if (waitUntil([&] { return m_calls.count(QStringLiteral("Choose")) > before; },
                          5000 * (attempt + 1))) {
                residentIdle();
                return true;
            }
            keys({QStringLiteral("Escape"), QStringLiteral("Escape")});
        }
        return false;
    }

    // The focused element's name, as the page has it.
    QString focused()
    {
        const QString doc = m_window.document();
        auto active = m_window.bus->proxy().ActiveElement(m_window.id, doc);
        if (BrowserBus::failed(active)) return {};
        return m_window.bus->proxy()
            .ElementProperty(m_window.id, doc, active.value(), QStringLiteral("name"))
            .value();
    }

    static inline std::optional<PageServer> s_server;
    ResidentCalls m_calls;
    QProcess m_kestrup;
    QProcess m_browser;
    QTemporaryDir m_profile;
    Window m_window;
    int m_tries = 0;
};

// What every browser does alike, the bundled one included.
class BridgeWaylandEveryBrowser : public BridgeWayland {};

const QStringList kFirstProfile{QStringLiteral("Down"), QStringLiteral("Down"),
                                QStringLiteral("Return")};

TEST_P(BridgeWaylandEveryBrowser, TheProfileMenuFillsTheWindowItCameFrom)
{
    ASSERT_TRUE(startKestrup());
    const QString url = s_server->url(QStringLiteral("form.html"));
    ASSERT_TRUE(startBrowser(url)) << nameOf(GetParam());
    ASSERT_TRUE(chooseInPopup(kFirstProfile));
    EXPECT_TRUE(waitUntil([&] {
        return m_window.value(QStringLiteral("email")) == currentEmail();
    })) << m_window.value(QStringLiteral("email")).toStdString();
}

TEST_P(BridgeWayland, TheFieldMenuFillsTheFocusedBoxAndLearnsItsName)
{
    ASSERT_TRUE(startKestrup());
    const QString url = s_server->url(QStringLiteral("form.html"));
    ASSERT_TRUE(startBrowser(url));
    // Tab to the box, as a person does.
    ASSERT_TRUE(waitUntil(
        [&] {
            if (focused() == QLatin1String("zzlearnme")) return true;
            keys({QStringLiteral("Tab")});
            return false;
        },
        30000, 300));
    // The popup's "填表功能扩展", fourth after the profiles: its submenu opens
    // on "1.网站名称"; ten down is the eleventh field.
    QStringList names{QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Down"),
                      QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Right")};
    for (int i = 1; i < 11; ++i)
        names << QStringLiteral("Down");
    ASSERT_TRUE(chooseInPopup(names << QStringLiteral("Return")));
    EXPECT_TRUE(
        waitUntil([&] { return m_window.value(QStringLiteral("zzlearnme")) == currentEmail(); }));
    EXPECT_TRUE(fromStore([](ISettingsStore& s) {
                    return StoreLayout::learnedList(s, kEmailField);
                }).contains(QStringLiteral("|zzlearnme|")));
}

TEST_P(BridgeWayland, ASiteFromTheSiteMenuOpensInTheSameTab)
{
    ASSERT_TRUE(startKestrup());
    const QString url = s_server->url(QStringLiteral("form.html"));
    ASSERT_TRUE(startBrowser(url));
    QFile list(QStringLiteral(PANDREL_APPDIR "/page.txt"));
    ASSERT_TRUE(list.open(QIODevice::ReadOnly));
    const QString site = QString::fromUtf8(list.readAll())
                             .split(QLatin1Char('\n'))
                             .value(1)
                             .section(QLatin1Char('|'), 1, 1);
    ASSERT_TRUE(
        chooseInPopup({QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Down"),
                       QStringLiteral("Down"), QStringLiteral("Right"), QStringLiteral("Down"),
                       QStringLiteral("Down"), QStringLiteral("Return")}));
    QString address;
    EXPECT_TRUE(waitUntil([&] {
        address = m_window.address();
        return QUrl(address).host() == QUrl(site).host();
    })) << address.toStdString();
    EXPECT_EQ(m_window.windowCount(), 1);
}

// Two windows: the new one has the keyboard and is filled, the first is not;
// once it is closed, the first has the keyboard again and is filled.
TEST_P(BridgeWayland, OfTwoWindowsTheOneTheMenuCameFromIsFilled)
{
    ASSERT_TRUE(startKestrup());
    const QString url = s_server->url(QStringLiteral("form.html"));
    ASSERT_TRUE(startBrowser(url));
    const uint second = m_window.bus->proxy().OpenWindow(url).value();
    ASSERT_NE(second, 0u);
    Window other;
    ASSERT_TRUE(
        waitUntil([&] { return (other = windowShowing(url, m_window.id)).id == second; }, 60000));
    ASSERT_TRUE(chooseInPopup(kFirstProfile));
    EXPECT_TRUE(waitUntil([&] { return other.value(QStringLiteral("email")) == currentEmail(); }));
    EXPECT_EQ(m_window.value(QStringLiteral("email")), QString());

    m_window.clearAll();
    keys({QStringLiteral("ctrl+w")});
    ASSERT_TRUE(waitUntil([&] { return m_window.windowCount() == 1; }, 30000));
    ASSERT_TRUE(chooseInPopup(kFirstProfile));
    EXPECT_TRUE(
        waitUntil([&] { return m_window.value(QStringLiteral("email")) == currentEmail(); }));
}

// A person asks again and again: each request fills. A press the browser
// did not take is pressed again, as a person would, and counted; the count
// is printed. (Under KWin 5.27 the bundled browser's window gets the
// keyboard back only with the key after its menu has gone, so every second
// press is lost there; elsewhere now and then one is.)
TEST_P(BridgeWaylandEveryBrowser, TenRequestsInARowEachFill)
{
    ASSERT_TRUE(startKestrup());
    const QString url = s_server->url(QStringLiteral("form.html"));
    ASSERT_TRUE(startBrowser(url)) << nameOf(GetParam());
    int lost = 0;
    for (int request = 1; request <= 10; ++request) {
        m_window.clearAll();
        ASSERT_TRUE(chooseInPopup(kFirstProfile)) << "request " << request;
        lost += m_tries - 1;
        ASSERT_TRUE(waitUntil([&] {
            return m_window.value(QStringLiteral("email")) == currentEmail();
        })) << "request "
            << request;
    }
    RecordProperty("presses_lost", lost);
    // The bundled browser's menu is drawn in its own window: no compositor
    // moves the keyboard, so no press may be lost. The other two show
    // popups of their own, whose keyboard hand-back is theirs.
    if (GetParam() == Kind::Bundled) {
        EXPECT_EQ(lost, 0);
    }
    std::printf("%s under %s: 10 requests filled, %d presses lost\n", nameOf(GetParam()),
                qPrintable(qEnvironmentVariable("PANDREL_COMPOSITOR")), lost);
}

std::string browserName(const ::testing::TestParamInfo<Kind>& info)
{
    return nameOf(info.param);
}
INSTANTIATE_TEST_SUITE_P(Browsers, BridgeWayland, ::testing::Values(Kind::Chromium, Kind::Firefox),
                         browserName);
INSTANTIATE_TEST_SUITE_P(Browsers, BridgeWaylandEveryBrowser,
                         ::testing::Values(Kind::Chromium, Kind::Firefox, Kind::Bundled),
                         browserName);

} // namespace
} // namespace pandrel
