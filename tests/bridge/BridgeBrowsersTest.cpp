// Pandrel in Chromium and Firefox, as a user drives it: the real browsers
// with the extension loaded as the README says (or the closest a test can
// do), pages served from 127.0.0.1, the real resident program, the real
// bridge the browser starts, and keys through XTest.
#include "MenuWatch.h"
#include "browserintegration/HostManifests.h"
#include "browserproxy.h"
#include "common/SqliteSettingsStore.h"
#include "common/StoreLayout.h"
#include "common/TriggerProtocol.h"
#include "components/browseraccess/BrowserBus.h"
#include "components/browseraccess/BrowserInterface.h"
#include "components/browseraccess/DBusBrowserAccess.h"
#include "components/residentinterface/KestrupInterface.h"
#include "platform/ClassIds.h"
#include "platform/ComponentRuntime.h"
#include "platform/Paths.h"
#include "platform/sodium/SodiumDataProtection.h"
#include "platform/x11/X11WindowSystem.h"
#include "services/RealServices.h"
#include "support/SessionSupport.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace pandrel {
namespace {

using test::waitUntil;
using test::xdotool;

const QString kCaption = QString::fromLatin1(trigger::kResidentCaption);
// The field the field menu's "11.电子邮件" fills.
constexpr int kEmailField = 11;

enum class Kind { Chromium, Firefox };

const char* nameOf(Kind k)
{
    return k == Kind::Chromium ? "Chromium" : "Firefox";
}

// What read answers from the user's settings store as it is now.
template <class F> QString fromStore(F read)
{
    SodiumDataProtection protection(Paths::protectionKeyFile());
    SqliteSettingsStore s(Paths::settingsStoreFile(), protection);
    return read(s);
}

void keys(const QStringList& names)
{
    for (const QString& k : names)
        xdotool({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), k});
}

// Presses keys and waits until a menu more is on the screen.
bool opensMenu(const QStringList& names, int ms = 10000)
{
    const int before = test::menusShown();
    keys(names);
    return waitUntil([&] { return test::menusShown() > before; }, ms);
}

// The calls the resident program's menu interface is asked, as the bus's
// monitor shows them: the extension's menus ask for the profile menu as they
// open, and hand a choice to Choose.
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

// One window of a browser, through whichever service serves it.
struct Window {
    std::shared_ptr<BrowserBus> bus;
    uint id = 0;

    QString address() const { return bus->proxy().Address(id).value(); }
    QString document() const { return bus->proxy().Document(id).value(); }
    QStringList tags(const QString& doc) const { return bus->proxy().AllInfo(id, doc).value(); }
    // name -> value of every input and text area, in page order.
    QList<QPair<QString, QString>> values() const
    {
        QList<QPair<QString, QString>> out;
        const QString doc = document();
        auto info = bus->proxy().AllInfo(id, doc);
        info.waitForFinished();
        const QStringList tags = info.argumentAt<0>();
        const QStringList names = info.argumentAt<1>();
        for (int i = 0; i < tags.size(); ++i) {
            if (tags.at(i) != QLatin1String("INPUT") && tags.at(i) != QLatin1String("TEXTAREA"))
                continue;
            const int element = bus->proxy().AllItem(id, doc, i).value();
            out.append(
                {names.at(i),
                 bus->proxy().ElementProperty(id, doc, element, QStringLiteral("value")).value()});
        }
        return out;
    }
    QString value(const QString& name) const
    {
        for (const auto& [n, v] : values())
            if (n == name) return v;
        return QStringLiteral("<missing>");
    }
    // The page's event log: the text of its PRE element.
    QString events() const
    {
        const QString doc = document();
        const QList<int> pre{int(tags(doc).indexOf(QStringLiteral("PRE")))};
        return bus->proxy().InnerTexts(id, doc, pre).value().value(0).trimmed();
    }
    // A UI kit page's own state, as it shows it in its PRE (#state), nested
    // objects flattened to "outer.inner"; empty while the page has not
    // written it. A part not heard from yet (a frame) is a null value.
    std::map<QString, QJsonValue> state() const
    {
        std::map<QString, QJsonValue> out;
        const QJsonDocument json = QJsonDocument::fromJson(events().toUtf8());
        const auto flatten = [&](const auto& self, const QJsonObject& o,
                                 const QString& prefix) -> void {
            for (auto it = o.begin(); it != o.end(); ++it) {
                if (it->isObject())
                    self(self, it->toObject(), prefix + it.key() + QLatin1Char('.'));
                else
                    out[prefix + it.key()] = *it;
            }
        };
        if (json.isObject()) flatten(flatten, json.object(), {});
        return out;
    }
    // Puts every box back to empty (through the page's own setter: the
    // events it fires are the page's business).
    void clearAll() const
    {
        const QString doc = document();
        const QStringList all = tags(doc);
        QList<int> indexes;
        QStringList empty;
        for (int i = 0; i < all.size(); ++i)
            if (all.at(i) == QLatin1String("INPUT") || all.at(i) == QLatin1String("TEXTAREA")) {
                indexes.append(i);
                empty.append(QString());
            }
        bus->proxy().SetValues(id, doc, indexes, empty).waitForFinished();
    }
    WindowId hwnd() const { return bus->proxy().Hwnd(id).value(); }
    int windowCount() const { return bus->proxy().WindowCount().value(); }
};

// The pages, served over http from 127.0.0.1 by a server of the test's own.
class PageServer {
public:
    bool start()
    {
        m_process.setProgram(QStringLiteral("python3"));
        m_process.setArguments({QStringLiteral("-u"), QStringLiteral("-m"),
                                QStringLiteral("http.server"), QStringLiteral("0"),
                                QStringLiteral("--bind"), QStringLiteral("127.0.0.1"),
                                QStringLiteral("--directory"),
                                QStringLiteral(PANDREL_SOURCE_DIR "/tests/bridge/pages")});
        m_process.start();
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

class BridgeBrowsers : public ::testing::TestWithParam<Kind> {
protected:
    static void SetUpTestSuite()
    {
        s_server.emplace();
        ASSERT_TRUE(s_server->start());
    }
    static void TearDownTestSuite() { s_server.reset(); }

    void SetUp() override { ASSERT_TRUE(m_calls.start()); }

    void TearDown() override
    {
        stopBrowser();
        stopKestrup();
        m_bundled.kill();
        m_bundled.waitForFinished(10000);
    }

    bool startKestrup()
    {
        m_kestrup.setProgram(QStringLiteral(PANDREL_APPDIR "/Kestrup"));
        m_kestrup.setProcessChannelMode(QProcess::ForwardedChannels);
        m_kestrup.start();
        if (!m_kestrup.waitForStarted(10000)) return false;
        // A first start says where the toolbar buttons are; the user presses Enter.
        return waitUntil(
            [&] {
                const WindowId active = m_windows.activeWindow();
                if (active && m_windows.windowTitle(active) == QStringLiteral("[Pandrel]提示"))
                    xdotool({QStringLiteral("key"), QStringLiteral("--window"),
                             QString::number(active), QStringLiteral("Return")});
                return m_windows.findWindow(kCaption) != 0 &&
                       !fromStore([](ISettingsStore& s) {
                            return StoreLayout::buttonIdentifier(s, StoreLayout::key2());
                        }).isEmpty();
            },
            60000);
    }

    void stopKestrup()
    {
        if (m_kestrup.state() != QProcess::NotRunning) {
            m_kestrup.terminate();
            m_kestrup.waitForFinished(10000);
        }
        if (m_windows.findWindow(kCaption))
            xdotool({QStringLiteral("search"), QStringLiteral("--name"),
                     QLatin1Char('^') + kCaption + QLatin1Char('$'), QStringLiteral("windowkill")});
        waitUntil([&] { return m_windows.findWindow(kCaption) == 0; }, 10000);
    }

    // The browser, started as a user's would be, with the extension on and
    // the page open. The host manifests are the resident program's (per user).
    bool startBrowser(const QString& url)
    {
        QStringList args;
        QString program;
        if (GetParam() == Kind::Chromium) {
            program = QStringLiteral("chromium");
            // What the README's one step does, on the command line; a root
            // session needs no sandbox, and the machine has no network.
            args << QStringLiteral("--no-sandbox") << QStringLiteral("--disable-gpu")
                 << QStringLiteral("--disable-quic") << QStringLiteral("--no-first-run")
                 << QStringLiteral("--disable-background-networking")
                 << QStringLiteral("--disable-component-update") << QStringLiteral("--disable-sync")
                 << QStringLiteral("--password-store=basic")
                 << QStringLiteral("--disable-features=DisableLoadExtensionCommandLineSwitch")
                 << QStringLiteral("--load-extension=" PANDREL_APPDIR "/extension/chromium")
                 << QStringLiteral("--window-position=0,0")
                 << QStringLiteral("--window-size=1000,800");
        } else {
            program = QStringLiteral("firefox-esr");
            const QString profile = m_profile.path();
            QDir().mkpath(profile + QStringLiteral("/extensions"));
            // Firefox takes a package named by the extension's ID from the profile.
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
        return waitUntil([&] { return (m_window = windowShowing(url)).id != 0; }, 90000) &&
               waitUntil([&] { return (m_hwnd = m_window.hwnd()) != 0; }, 20000);
    }

    void stopBrowser()
    {
        if (m_browser.state() == QProcess::NotRunning) return;
        m_browser.terminate();
        if (!m_browser.waitForFinished(15000)) {
            m_browser.kill();
            m_browser.waitForFinished(5000);
        }
    }

    // A bridge's window whose page is url, ready to answer (its content
    // script runs); or none.
    Window windowShowing(const QString& url, uint except = 0)
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        const QStringList names = bus.interface()->registeredServiceNames().value();
        for (const QString& name : names) {
            if (!name.startsWith(BrowserInterface::kBridgeServicePrefix)) continue;
            Window w{std::make_shared<BrowserBus>(bus, name), 0};
            const int count = w.windowCount();
            for (int i = 0; i < count; ++i) {
                w.id = w.bus->proxy().WindowAt(i).value();
                if (w.id != except && w.address() == url && !w.document().isEmpty()) return w;
            }
        }
        return {};
    }

    void activate(WindowId window)
    {
        m_windows.raiseAndActivate(window);
        if (waitUntil([&] { return m_windows.activeWindow() == window; }, 3000)) return;
        // The resident strip, out of sight, keeps the keyboard after its
        // menu; the manager never knew it had it and takes this window for
        // the active one already, so the focus is set here directly.
        xdotool({QStringLiteral("windowfocus"), QString::number(window)});
        waitUntil([&] { return m_windows.activeWindow() == window; }, 5000);
    }

    // The popup's keys in its menu: nothing is chosen as it opens, so
    // Down Down chooses the first profile, after "编辑_添加" and the separator.
    static QStringList firstProfile()
    {
        return {QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Return")};
    }

    // Waits until the extension has asked the resident program nothing for
    // a while: a window that takes the focus refreshes its context menu.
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

    // The shortcut in the browser window opens the button menu, which asks
    // the resident program for its menus as it opens.
    bool opensPopup(int ms)
    {
        activate(m_hwnd);
        residentQuiet();
        const int before = m_calls.count(QStringLiteral("ProfileMenu"));
        keys({QStringLiteral("alt+shift+y")});
        return waitUntil([&] { return m_calls.count(QStringLiteral("ProfileMenu")) > before; }, ms);
    }

    // The resident program has run every command it was handed: it answers
    // one call at a time, the commands first.
    static void residentIdle()
    {
        QDBusMessage call = QDBusMessage::createMethodCall(
            KestrupInterface::kService, KestrupInterface::kObjectPath,
            QStringLiteral("org.pandrel.Kestrup"), QStringLiteral("ProfileMenu"));
        QDBusConnection::sessionBus().call(call, QDBus::Block, 120000);
    }

    // Opens the button menu and types names there until the resident
    // program is handed a choice, which it has run on return. The menu is
    // drawn inside the browser's own window, so nothing outside tells when
    // it has the keyboard: a key that went astray is typed again in a menu
    // opened anew.
    bool chooseInPopup(const QStringList& names)
    {
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (!opensPopup(20000 * (attempt + 1))) {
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

    void chooseFirstProfile() { ASSERT_TRUE(chooseInPopup(firstProfile())); }

    // Puts the keyboard focus into the box named name, as a person tabbing
    // through the page does.
    bool focusBox(const QString& name)
    {
        auto focused = [&] {
            const QString doc = m_window.document();
            auto active = m_window.bus->proxy().ActiveElement(m_window.id, doc);
            return !BrowserBus::failed(active) &&
                   m_window.bus->proxy()
                           .ElementProperty(m_window.id, doc, active.value(),
                                            QStringLiteral("name"))
                           .value() == name;
        };
        // Tabs that went to another window (one that took the keyboard
        // meanwhile) are sent again once the browser window has it back.
        for (int round = 0; round < 3; ++round) {
            if (round > 0) activate(m_hwnd);
            for (int i = 0; i < 8; ++i) {
                if (focused()) return true;
                keys({QStringLiteral("Tab")});
                if (waitUntil(focused, 1000)) return true;
            }
        }
        return false;
    }

    // The context menu of the focused element, from the keyboard: the
    // extension's entry in it (the browsers put it last; Chromium above
    // "Inspect"), its submenu, and names typed there, until the resident
    // program is handed a choice.
    bool chooseInContextMenu(const QStringList& names)
    {
        QStringList entry;
        if (GetParam() == Kind::Chromium) entry << QStringLiteral("Up");
        entry << QStringLiteral("Up") << QStringLiteral("Right");
        for (int attempt = 0; attempt < 3; ++attempt) {
            activate(m_hwnd);
            if (!opensMenu({QStringLiteral("shift+F10")})) continue;
            const int before = m_calls.count(QStringLiteral("Choose"));
            // The submenu is a menu of its own on the screen.
            if (!opensMenu(entry, 3000 * (attempt + 1))) {
                keys({QStringLiteral("Escape")});
                continue;
            }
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

    static QString currentEmail()
    {
        return fromStore([](ISettingsStore& s) {
            return StoreLayout::fieldValue(s, StoreLayout::flagText(s).toInt(), kEmailField);
        });
    }

    // The fill the profile menu's choice runs, made here directly: the
    // frontmost browser window, whichever browser it belongs to, is filled.
    void fill()
    {
        const std::unique_ptr<RealServices> real = makeRealServices();
        ComPtr<> f = real->services().runtime->createByProgId(QString::fromLatin1(progid::Fillin));
        ASSERT_TRUE(f);
        f.reset();
    }

    // A window of the bundled browser on url, shown.
    Window openBundled(const QString& url)
    {
        m_bundled.setProgram(QStringLiteral(PANDREL_APPDIR "/pandrel-browser"));
        m_bundled.setArguments({url});
        m_bundled.setProcessChannelMode(QProcess::ForwardedChannels);
        m_bundled.start();
        Window w{std::make_shared<BrowserBus>(QDBusConnection::sessionBus()), 0};
        waitUntil(
            [&] {
                if (!w.bus->isRunning()) return false;
                const int count = w.windowCount();
                for (int i = 0; i < count; ++i) {
                    w.id = w.bus->proxy().WindowAt(i).value();
                    if (w.address() == url && w.value(QStringLiteral("email")) == QString())
                        return true;
                }
                w.id = 0;
                return false;
            },
            60000);
        return w;
    }

    static inline std::optional<PageServer> s_server;
    ResidentCalls m_calls;
    X11WindowSystem m_windows;
    QProcess m_kestrup;
    QProcess m_browser;
    QProcess m_bundled;
    QTemporaryDir m_profile;
    Window m_window;
    WindowId m_hwnd = 0;
};

// The shortcut opens the extension's button menu, Pandrel's profile menu as
// the resident program has it; from the keyboard alone its first profile
// fills the page of the tab it came from, each value seen once by the page.
TEST_P(BridgeBrowsers, TheButtonMenusProfileFillsTheTabItCameFrom)
{
    ASSERT_TRUE(startKestrup());
    const QString url = s_server->url(QStringLiteral("form.html"));
    ASSERT_TRUE(startBrowser(url)) << nameOf(GetParam());

    chooseFirstProfile();
    EXPECT_TRUE(waitUntil([&] {
        return m_window.value(QStringLiteral("email")) == currentEmail();
    })) << m_window.value(QStringLiteral("email")).toStdString();
    EXPECT_EQ(fromStore([](ISettingsStore& s) { return StoreLayout::flagText(s); }),
              QStringLiteral("1"));
    // The page's own listeners saw each value once: one input, one change.
    const QStringList events = m_window.events().split(QLatin1Char('\n'));
    for (const QString& box : {QStringLiteral("email"), QStringLiteral("f_0012")}) {
        EXPECT_EQ(events.count(box + QStringLiteral(":input")), 1) << box.toStdString();
        EXPECT_EQ(events.count(box + QStringLiteral(":change")), 1) << box.toStdString();
    }

    // The second profile, three steps down, becomes the current one.
    m_window.clearAll();
    ASSERT_TRUE(chooseInPopup({QStringLiteral("Down"), QStringLiteral("Down"),
                               QStringLiteral("Down"), QStringLiteral("Return")}));
    EXPECT_EQ(fromStore([](ISettingsStore& s) { return StoreLayout::flagText(s); }),
              QStringLiteral("2"));
    EXPECT_TRUE(
        waitUntil([&] { return m_window.value(QStringLiteral("email")) == currentEmail(); }));
}

// Two windows of the browser: the one the menu was opened in is filled, the
// other is left as it was, whichever of them it is.
TEST_P(BridgeBrowsers, OfTwoWindowsTheOneTheMenuCameFromIsFilled)
{
    ASSERT_TRUE(startKestrup());
    const QString url = s_server->url(QStringLiteral("form.html"));
    ASSERT_TRUE(startBrowser(url));
    const uint second = m_window.bus->proxy().OpenWindow(url).value();
    ASSERT_NE(second, 0u);
    Window other;
    ASSERT_TRUE(
        waitUntil([&] { return (other = windowShowing(url, m_window.id)).id == second; }, 30000));
    WindowId otherHwnd = 0;
    ASSERT_TRUE(
        waitUntil([&] { return (otherHwnd = other.hwnd()) != 0 && otherHwnd != m_hwnd; }, 20000));
    Window first = m_window;
    const WindowId firstHwnd = m_hwnd;
    for (const auto& [asked, left, hwnd] :
         {std::tuple{&other, &first, otherHwnd}, std::tuple{&first, &other, firstHwnd}}) {
        asked->clearAll();
        left->clearAll();
        m_hwnd = hwnd;
        chooseFirstProfile();
        EXPECT_TRUE(
            waitUntil([&] { return asked->value(QStringLiteral("email")) == currentEmail(); }));
        EXPECT_EQ(left->value(QStringLiteral("email")), QString());
    }
    m_hwnd = firstHwnd;
}

// A page that shows a login form and lays out boxes nobody can see, each
// hidden another way: through the real shortcut and menu, in both modes, only
// the boxes a person can reach (small, scrolled, below the fold) are filled.
TEST_P(BridgeBrowsers, BoxesLaidOutOutOfSightStayEmptyInBothModes)
{
    ASSERT_TRUE(startKestrup());
    ASSERT_TRUE(startBrowser(s_server->url(QStringLiteral("harvest.html"))));
    const QStringList seen = {QStringLiteral("username"), QStringLiteral("password"),
                              QStringLiteral("title"), QStringLiteral("tel"),
                              QStringLiteral("fax")};
    const QStringList unseen = {QStringLiteral("email"),    QStringLiteral("telphone"),
                                QStringLiteral("idnumber"), QStringLiteral("address"),
                                QStringLiteral("company"),  QStringLiteral("zip"),
                                QStringLiteral("city")};
    for (StoreLayout::Recognition mode :
         {StoreLayout::Recognition::Classic, StoreLayout::Recognition::Enhanced}) {
        SCOPED_TRACE(mode == StoreLayout::Recognition::Classic ? "classic" : "enhanced");
        fromStore([&](ISettingsStore& s) {
            StoreLayout::setRecognition(s, mode);
            return QString();
        });
        m_window.clearAll();
        chooseFirstProfile();
        EXPECT_TRUE(waitUntil([&] {
            for (const QString& name : seen)
                if (m_window.value(name).isEmpty()) return false;
            return true;
        }));
        const auto values = m_window.values();
        for (const auto& [name, value] : values) {
            if (seen.contains(name)) {
                EXPECT_FALSE(value.isEmpty()) << name.toStdString();
            }
            if (unseen.contains(name)) {
                EXPECT_EQ(value, QString()) << name.toStdString();
            }
        }
    }
}

// Forms built with the UI kits Chinese sites use, whose boxes carry no name,
// served from tests/uikits (pages/uikits links there, so the pages find the
// kits in ../node_modules). What counts is what the kit's own state holds.
struct KitPage {
    const char* page;
    // State key -> the profile's field it holds after an enhanced fill.
    std::map<QString, int> filled;
    // Boxes that stay empty: codes, invitations, searches.
    std::vector<QString> vetoed;
};

const std::vector<KitPage> kKitPages = {
    {"element-plus.html",
     {{"name", 10}, {"phone", 12}, {"email", 11}, {"company", 5}, {"address", 6}, {"password", 15}},
     {"code", "invite", "search"}},
    {"element-ui.html",
     {{"username", 8},
      {"password", 15},
      {"name", 10},
      {"email", 11},
      {"city", 9},
      {"address", 6},
      {"zip", 7}},
     {"code", "invite", "search"}},
    {"antd.html",
     {{"xingming", 10},
      {"shouji", 12},
      {"youxiang", 11},
      {"gongsi", 5},
      {"dizhi", 6},
      {"youbian", 7},
      {"mima", 15}},
     {"yanzhengma", "yaoqing", "search"}},
    {"vant.html",
     {{"phone", 12}, {"username", 8}, {"password", 15}, {"name", 10}, {"city", 9}, {"address", 6}},
     {"code", "invite", "search"}},
    // The page script runs in every frame here, so the login frame of
    // another origin (localhost against the page's 127.0.0.1) is filled too.
    {"shadow-frames.html",
     {{"shadow.name", 10},
      {"shadow.phone", 12},
      {"shadow.email", 11},
      {"shadow.company", 5},
      {"frame.username", 8},
      {"frame.password", 15}},
     {"shadow.code"}},
};

using KitState = std::map<QString, QJsonValue>;

// Rendered, every part heard from, and nothing in any box yet.
bool untouched(const KitState& s)
{
    if (s.empty()) return false;
    return std::all_of(s.begin(), s.end(), [](const auto& kv) {
        return kv.second.isString() && kv.second.toString().isEmpty();
    });
}

// A value of the state, as text a failed check prints readably.
std::string text(const KitState& s, const QString& key)
{
    const auto it = s.find(key);
    return it == s.end() ? "<absent>" : it->second.toString().toStdString();
}

std::string describe(const KitState& s)
{
    QJsonObject o;
    for (const auto& [key, value] : s)
        o.insert(key, value);
    return s.empty() ? "not written"
                     : QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString();
}

// Each kit page, loaded afresh for each mode: the enhanced fill through the
// shortcut and the profile menu puts the chosen profile into the kit's state
// and leaves the vetoed boxes empty; the classic one leaves every nameless box
// (the shadow root's and the frame's among them) alone.
TEST_P(BridgeBrowsers, UiKitFormsAreFilledInEnhancedModeOnly)
{
    ASSERT_TRUE(QFile::exists(
        QStringLiteral(PANDREL_SOURCE_DIR "/tests/uikits/node_modules/.package-lock.json")))
        << "the UI kits are not installed: scripts/setup.sh runs npm ci in tests/uikits";
    ASSERT_TRUE(startKestrup());
    for (const KitPage& c : kKitPages) {
        SCOPED_TRACE(c.page);
        const QString url = s_server->url(QStringLiteral("uikits/pages/") + QLatin1String(c.page));
        for (StoreLayout::Recognition mode :
             {StoreLayout::Recognition::Enhanced, StoreLayout::Recognition::Classic}) {
            const bool enhanced = mode == StoreLayout::Recognition::Enhanced;
            SCOPED_TRACE(enhanced ? "enhanced" : "classic");
            if (m_window.id == 0)
                ASSERT_TRUE(startBrowser(url));
            else
                m_window.bus->proxy().Navigate(m_window.id, url).waitForFinished();
            // The kits' builds are large and the machine is shared; a filled
            // state is never untouched, so this also waits out the reload.
            ASSERT_TRUE(
                waitUntil([&] { return m_window.address() == url && untouched(m_window.state()); },
                          90000, 200))
                << "the page did not render its form: " << describe(m_window.state());
            fromStore([&](ISettingsStore& s) {
                StoreLayout::setRecognition(s, mode);
                return QString();
            });
            chooseFirstProfile();
            if (enhanced) {
                std::map<QString, QString> expected;
                const auto reached = [&] {
                    expected.clear();
                    fromStore([&](ISettingsStore& s) {
                        const int profile = StoreLayout::flagText(s).toInt();
                        for (const auto& [key, field] : c.filled)
                            expected[key] = StoreLayout::fieldValue(s, profile, field);
                        return QString();
                    });
                    const KitState s = m_window.state();
                    return std::all_of(expected.begin(), expected.end(), [&](const auto& kv) {
                        return text(s, kv.first) == kv.second.toStdString();
                    });
                };
                waitUntil(reached, 30000, 200);
                const KitState s = m_window.state();
                for (const auto& [key, value] : expected) {
                    EXPECT_FALSE(value.isEmpty()) << key.toStdString();
                    EXPECT_EQ(text(s, key), value.toStdString()) << key.toStdString();
                }
                for (const QString& key : c.vetoed)
                    EXPECT_EQ(text(s, key), "") << key.toStdString();
                for (const auto& [key, v] : s) {
                    EXPECT_TRUE(c.filled.count(key) ||
                                std::count(c.vetoed.begin(), c.vetoed.end(), key))
                        << "the case says nothing of " << key.toStdString();
                }
            } else {
                // The resident program has run the fill by now; the frame
                // reports its boxes by message, a moment after any write.
                const auto written = [&] {
                    const KitState s = m_window.state();
                    return std::any_of(s.begin(), s.end(), [](const auto& kv) {
                        return !kv.second.toString().isEmpty();
                    });
                };
                EXPECT_FALSE(waitUntil(written, 3000, 200)) << describe(m_window.state());
            }
        }
    }
}

TEST_P(BridgeBrowsers, FillsWhatTheBundledBrowserFillsAndOnlyTheFrontmostWindow)
{
    ASSERT_TRUE(startKestrup());
    stopKestrup(); // first-run set-up only
    const QString url = s_server->url(QStringLiteral("form.html"));
    ASSERT_TRUE(startBrowser(url));
    const Window bundled = openBundled(url);
    ASSERT_NE(bundled.id, 0u);
    const WindowId bundledHwnd = bundled.hwnd();

    // The bundled browser in front: only it is filled.
    activate(bundledHwnd);
    fill();
    ASSERT_TRUE(waitUntil([&] { return !bundled.value(QStringLiteral("email")).isEmpty(); }));
    const auto expected = bundled.values();
    EXPECT_EQ(m_window.value(QStringLiteral("email")), QString());

    // This browser in front: the same values, and the bundled page untouched.
    bundled.clearAll();
    activate(m_hwnd);
    fill();
    EXPECT_TRUE(waitUntil([&] { return m_window.values() == expected; }));
    EXPECT_EQ(bundled.value(QStringLiteral("email")), QString());

    // Two windows of this browser: the frontmost one only.
    m_window.clearAll();
    const uint second = m_window.bus->proxy().OpenWindow(url).value();
    ASSERT_NE(second, 0u);
    Window other;
    ASSERT_TRUE(
        waitUntil([&] { return (other = windowShowing(url, m_window.id)).id == second; }, 30000));
    WindowId otherHwnd = 0;
    ASSERT_TRUE(
        waitUntil([&] { return (otherHwnd = other.hwnd()) != 0 && otherHwnd != m_hwnd; }, 20000));
    for (const auto& [front, back] : {std::pair{&other, &m_window}, std::pair{&m_window, &other}}) {
        front->clearAll();
        back->clearAll();
        activate(front->hwnd());
        fill();
        EXPECT_TRUE(waitUntil([&] { return front->values() == expected; }));
        EXPECT_EQ(back->value(QStringLiteral("email")), QString());
    }
}

// The button menu asks for the resident program's menus as it opens, and
// starts the resident program when it does not run.
TEST_P(BridgeBrowsers, TheButtonMenuStartsTheResidentProgram)
{
    ASSERT_TRUE(startKestrup());
    stopKestrup();
    const QString url = s_server->url(QStringLiteral("form.html"));
    ASSERT_TRUE(startBrowser(url));
    activate(m_hwnd);
    keys({QStringLiteral("alt+shift+y")});
    EXPECT_TRUE(waitUntil([&] { return m_windows.findWindow(kCaption) != 0; }, 60000));
    keys({QStringLiteral("Escape")});
    chooseFirstProfile();
    EXPECT_TRUE(
        waitUntil([&] { return m_window.value(QStringLiteral("email")) == currentEmail(); }));
}

// In a text box the context menu's "[Pandrel]功能扩展" is the field menu:
// "11.电子邮件" fills that box and learns its name, in the tab the menu was
// opened in.
TEST_P(BridgeBrowsers, TheContextSubmenusFieldFillsTheBoxAndLearnsItsName)
{
    ASSERT_TRUE(startKestrup());
    const QString url = s_server->url(QStringLiteral("form.html"));
    ASSERT_TRUE(startBrowser(url));
    activate(m_hwnd);
    ASSERT_TRUE(focusBox(QStringLiteral("zzlearnme")));

    // Its submenu opens on "1.网站名称"; ten down is the eleventh field.
    QStringList eleventh;
    for (int i = 1; i < 11; ++i)
        eleventh << QStringLiteral("Down");
    ASSERT_TRUE(chooseInContextMenu(eleventh << QStringLiteral("Return")));
    EXPECT_TRUE(waitUntil([&] {
        return m_window.value(QStringLiteral("zzlearnme")) == currentEmail();
    })) << m_window.value(QStringLiteral("zzlearnme")).toStdString();
    EXPECT_TRUE(fromStore([](ISettingsStore& s) {
                    return StoreLayout::learnedList(s, kEmailField);
                }).contains(QStringLiteral("|zzlearnme|")));

    // The next whole-form fill uses the learned name.
    m_window.clearAll();
    chooseFirstProfile();
    EXPECT_TRUE(
        waitUntil([&] { return m_window.value(QStringLiteral("zzlearnme")) == currentEmail(); }));
}

// The button menu's site menu, one step away: a site opens in the tab the
// menu was opened in, and no other window or tab opens.
TEST_P(BridgeBrowsers, ASiteFromTheSiteMenuOpensInTheSameTab)
{
    ASSERT_TRUE(startKestrup());
    const QString url = s_server->url(QStringLiteral("form.html"));
    ASSERT_TRUE(startBrowser(url));
    QFile list(QStringLiteral(PANDREL_APPDIR "/page.txt"));
    ASSERT_TRUE(list.open(QIODevice::ReadOnly));
    // The second site of the list; the first is the bundled sample page.
    const QString site = QString::fromUtf8(list.readAll())
                             .split(QLatin1Char('\n'))
                             .value(1)
                             .section(QLatin1Char('|'), 1, 1);
    ASSERT_TRUE(site.startsWith(QLatin1String("http"))) << site.toStdString();
    // "编辑_添加", the two profiles, then "选择登录网站": its submenu opens on
    // its own "编辑_添加"; two down is the second site.
    ASSERT_TRUE(
        chooseInPopup({QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Down"),
                       QStringLiteral("Down"), QStringLiteral("Right"), QStringLiteral("Down"),
                       QStringLiteral("Down"), QStringLiteral("Return")}));
    QString address;
    // The machine has no network, and Firefox tries https first: the host
    // is what counts.
    EXPECT_TRUE(waitUntil([&] {
        address = m_window.address();
        return QUrl(address).host() == QUrl(site).host();
    })) << address.toStdString();
    EXPECT_EQ(m_window.windowCount(), 1) << "no new window";
}

INSTANTIATE_TEST_SUITE_P(Browsers, BridgeBrowsers, ::testing::Values(Kind::Chromium, Kind::Firefox),
                         [](const ::testing::TestParamInfo<Kind>& info) {
                             return std::string(nameOf(info.param));
                         });

} // namespace
} // namespace pandrel
