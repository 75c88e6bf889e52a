/*
 * Runs a real Chromium or Firefox with the extension on a throwaway profile and finds its window
 * through the bridge that registers on the session bus. start installs the host manifests,
 * launches the browser and polls the bus until a bridge hands out a window. stop, also called by
 * the destructor, ends the process and then waits for the bus to be free of bridges. Bridges are
 * recognised by service name prefix alone, so no other bridge should be on the bus meanwhile.
 */
#include "bench/support/BridgedBrowser.h"

#include "bench/support/BenchPage.h"
#include "browserintegration/HostManifests.h"
#include "browserproxy.h"
#include "components/browseraccess/BrowserBus.h"
#include "components/browseraccess/BrowserInterface.h"

#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>

namespace pandrel::bench {
namespace {

QStringList bridgesOnBus()
{
    QStringList out;
    QDBusConnection bus = QDBusConnection::sessionBus();
    for (const QString& name : bus.interface()->registeredServiceNames().value())
        if (name.startsWith(BrowserInterface::kBridgeServicePrefix)) out.append(name);
    return out;
}

// The first window of the first bridge on the bus.
std::unique_ptr<DBusBrowser> bridgeWindow()
{
    for (const QString& name : bridgesOnBus()) {
        auto bus = std::make_shared<BrowserBus>(QDBusConnection::sessionBus(), name);
        auto w = bus->proxy().WindowAt(0);
        // A bridge that is registered but cannot give a window yet is passed over; the caller's
        // polling asks it again.
        if (!BrowserBus::failed(w)) return std::make_unique<DBusBrowser>(bus, w.value(), false);
    }
    return nullptr;
}

} // namespace

BridgedBrowser::BridgedBrowser(Kind kind) : m_kind(kind)
{
    // Output nobody reads would otherwise pile up in QProcess's buffers during a long run.
    m_process.setStandardOutputFile(QProcess::nullDevice());
    m_process.setStandardErrorFile(QProcess::nullDevice());
}

BridgedBrowser::~BridgedBrowser()
{
    // Must run before the members go: the browser still uses the profile folder, which
    // QTemporaryDir deletes.
    stop();
}

std::optional<BridgedBrowser::Kind> BridgedBrowser::kindOf(const QString& word)
{
    // The match is exact and case-sensitive, so "Chromium" gives nothing.
    if (word == QLatin1String("chromium")) return Kind::Chromium;
    if (word == QLatin1String("firefox")) return Kind::Firefox;
    return std::nullopt;
}

const char* BridgedBrowser::name(Kind kind)
{
    return kind == Kind::Chromium ? "chromium" : "firefox";
}

// More than a list of words: for Firefox it also fills the profile folder, so it has to be called
// before the process starts.
QStringList BridgedBrowser::arguments(const QString& url)
{
    const QString profile = m_profile.path();
    if (m_kind == Kind::Chromium)
        // A root session needs no sandbox, and the machine has no network.
        return {QStringLiteral("--no-sandbox"),
                QStringLiteral("--disable-gpu"),
                QStringLiteral("--disable-quic"),
                QStringLiteral("--no-first-run"),
                QStringLiteral("--disable-background-networking"),
                QStringLiteral("--disable-component-update"),
                QStringLiteral("--disable-sync"),
                QStringLiteral("--password-store=basic"),
                QStringLiteral("--disable-features=DisableLoadExtensionCommandLineSwitch"),
                QStringLiteral("--load-extension=" PANDREL_APPDIR "/extension/chromium"),
                QStringLiteral("--user-data-dir=") + profile,
                url};
    // Firefox takes a package named by the extension's ID from the profile.
    QDir().mkpath(profile + QStringLiteral("/extensions"));
    // QFile::copy does not overwrite, so a second start on this profile keeps the package already
    // there.
    QFile::copy(QStringLiteral(PANDREL_APPDIR "/extension/pandrel.xpi"),
                profile + QStringLiteral("/extensions/") +
                    QLatin1String(HostManifests::kFirefoxExtensionId) + QStringLiteral(".xpi"));
    // Firefox reads user.js at startup. The first two preferences let the unsigned package load
    // and keep it from being disabled as one installed from outside; most of the others quiet
    // first-run pages, updates and background traffic.
    QFile prefs(profile + QStringLiteral("/user.js"));
    if (prefs.open(QIODevice::WriteOnly))
        prefs.write("user_pref(\"xpinstall.signatures.required\", false);\n"
                    "user_pref(\"extensions.autoDisableScopes\", 0);\n"
                    "user_pref(\"browser.shell.checkDefaultBrowser\", false);\n"
                    "user_pref(\"browser.aboutwelcome.enabled\", false);\n"
                    "user_pref(\"datareporting.policy.dataSubmissionEnabled\", false);\n"
                    "user_pref(\"toolkit.telemetry.reportingpolicy.firstRun\", false);\n"
                    "user_pref(\"app.normandy.enabled\", false);\n"
                    "user_pref(\"app.update.auto\", false);\n"
                    "user_pref(\"browser.startup.homepage_override.mstone\", \"ignore\");\n"
                    "user_pref(\"network.captive-portal-service.enabled\", false);\n");
    // With --no-remote the url is not handed to a Firefox that is already running, which would
    // leave this process and profile unused.
    return {QStringLiteral("--no-remote"), QStringLiteral("--profile"), profile, url};
}

std::unique_ptr<DBusBrowser> BridgedBrowser::start(const QString& url, int ms)
{
    // The manifests as the resident program writes them for its user;
    // Chromium on a profile of its own reads them from that profile.
    const QString home = QDir::homePath();
    // The manifests must be in place before the launch, since the browser looks them up when the
    // extension connects to its native host.
    HostManifests::installForUser(QStringLiteral(PANDREL_APPDIR), home);
    if (m_kind == Kind::Chromium)
        HostManifests::write(QStringLiteral(PANDREL_APPDIR),
                             m_profile.path() + QStringLiteral("/NativeMessagingHosts"),
                             HostManifests::firefoxUserDir(home));
    m_process.start(m_kind == Kind::Chromium ? QStringLiteral("chromium")
                                             : QStringLiteral("firefox-esr"),
                    arguments(url));
    if (!m_process.waitForStarted(10000)) return nullptr;
    std::unique_ptr<DBusBrowser> window;
    // The condition stores each attempt in window, so after a timeout it holds the null of the
    // last try, and that is what the caller gets. The 10 seconds allowed for the launch come on
    // top of ms.
    waitUntil([&] { return (window = bridgeWindow()) != nullptr; }, ms);
    return window;
}

void BridgedBrowser::stop()
{
    // Makes a second call harmless, as when the destructor follows an explicit stop; the wait for
    // the bus is then skipped too.
    if (m_process.state() == QProcess::NotRunning) return;
    m_process.terminate();
    // The polite request comes first so the browser can shut down in order. The waits add up to
    // about 30 seconds at worst: 15 for that, 5 after the kill and 10 for the bridge.
    if (!m_process.waitForFinished(15000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    // The bridge ends when its browser closes the pipe to it.
    waitUntil([] { return bridgesOnBus().isEmpty(); }, 10000);
}

} // namespace pandrel::bench
