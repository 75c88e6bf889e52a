// Whole-form fill through the browser bridge in Chromium or Firefox, against
// the same recognition run by the page's own script in that browser (the
// floor), on the fill benchmark's page, with the store's recognition set to
// the floor's mode; then, with the resident program running, the time from
// Alt+Shift+Y to its profile menu.
//
// Run inside a display session with a private bus, for example:
//   tests/session/run-in-session.sh build/bench/bridge_bench chromium
//   [--mode classic|enhanced] [--reps N] [--popups N] [sizes...]
// Prints one markdown table row per size, then the popup times.
#include "bench/support/BenchPage.h"
#include "bench/support/FillRig.h"
#include "bench/support/Floor.h"
#include "bridge/HostManifests.h"
#include "browserproxy.h"
#include "components/browseraccess/BrowserBus.h"
#include "components/browseraccess/BrowserInterface.h"
#include "components/browseraccess/DBusBrowser.h"

#include <QApplication>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>

#include <algorithm>
#include <cstdio>

using namespace pandrel;

namespace {

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}

QStringList browserArgs(const QString& kind, const QString& profile)
{
    if (kind == QLatin1String("chromium"))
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
                QStringLiteral("about:blank")};
    QDir().mkpath(profile + QStringLiteral("/extensions"));
    QFile::copy(QStringLiteral(PANDREL_APPDIR "/extension/pandrel.xpi"),
                profile + QStringLiteral("/extensions/") +
                    QLatin1String(HostManifests::kFirefoxExtensionId) + QStringLiteral(".xpi"));
    QFile prefs(profile + QStringLiteral("/user.js"));
    if (prefs.open(QIODevice::WriteOnly))
        prefs.write("user_pref(\"xpinstall.signatures.required\", false);\n"
                    "user_pref(\"extensions.autoDisableScopes\", 0);\n"
                    "user_pref(\"browser.shell.checkDefaultBrowser\", false);\n"
                    "user_pref(\"browser.aboutwelcome.enabled\", false);\n"
                    "user_pref(\"datareporting.policy.dataSubmissionEnabled\", false);\n"
                    "user_pref(\"app.normandy.enabled\", false);\n");
    return {QStringLiteral("--no-remote"), QStringLiteral("--profile"), profile,
            QStringLiteral("about:blank")};
}

// The first window of the first bridge on the bus.
std::unique_ptr<DBusBrowser> bridgeWindow()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    for (const QString& name : bus.interface()->registeredServiceNames().value()) {
        if (!name.startsWith(BrowserInterface::kBridgeServicePrefix)) continue;
        auto b = std::make_shared<BrowserBus>(bus, name);
        auto w = b->proxy().WindowAt(0);
        if (!BrowserBus::failed(w)) return std::make_unique<DBusBrowser>(b, w.value(), false);
    }
    return nullptr;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty() ||
        (args[0] != QLatin1String("chromium") && args[0] != QLatin1String("firefox"))) {
        std::fprintf(stderr,
                     "usage: bridge_bench chromium|firefox [--mode classic|enhanced] [--reps N] "
                     "[--popups N] [sizes...]\n");
        return 2;
    }
    const QString kind = args.takeFirst();
    const std::optional<bench::Recognition> mode = bench::takeMode(args);
    if (!mode) {
        std::fprintf(stderr, "bridge_bench: --mode is classic or enhanced\n");
        return 2;
    }
    const bool enhanced = *mode == bench::Recognition::Enhanced;
    int reps = 3, popups = 0;
    std::vector<int> sizes;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--reps") && i + 1 < args.size())
            reps = std::max(1, args[++i].toInt());
        else if (args[i] == QLatin1String("--popups") && i + 1 < args.size())
            popups = args[++i].toInt();
        else
            sizes.push_back(args[i].toInt());
    }
    if (sizes.empty()) sizes = {1000, 10000, 100000};

    QTemporaryDir dir, profile;
    HostManifests::installForUser(QStringLiteral(PANDREL_APPDIR), QDir::homePath());
    if (kind == QLatin1String("chromium"))
        HostManifests::write(QStringLiteral(PANDREL_APPDIR),
                             profile.path() + QStringLiteral("/NativeMessagingHosts"),
                             HostManifests::firefoxUserDir(QDir::homePath()));

    QProcess server;
    server.start(QStringLiteral("python3"),
                 {QStringLiteral("-u"), QStringLiteral("-m"), QStringLiteral("http.server"),
                  QStringLiteral("0"), QStringLiteral("--bind"), QStringLiteral("127.0.0.1"),
                  QStringLiteral("--directory"), dir.path()});
    int port = 0;
    QString said;
    bench::waitUntil(
        [&] {
            said += QString::fromUtf8(server.readAllStandardOutput());
            const auto m = QRegularExpression(QStringLiteral("port (\\d+)")).match(said);
            if (m.hasMatch()) port = m.captured(1).toInt();
            return port != 0;
        },
        15000);

    QProcess browserProcess;
    browserProcess.setStandardOutputFile(QProcess::nullDevice());
    browserProcess.setStandardErrorFile(QProcess::nullDevice());
    browserProcess.start(kind == QLatin1String("chromium") ? QStringLiteral("chromium")
                                                           : QStringLiteral("firefox-esr"),
                         browserArgs(kind, profile.path()));
    std::unique_ptr<DBusBrowser> browser;
    if (port == 0 ||
        !bench::waitUntil([&] { return (browser = bridgeWindow()) != nullptr; }, 90000)) {
        std::fprintf(stderr, "bridge_bench: no page server or no bridge from %s\n",
                     qPrintable(kind));
        browserProcess.kill();
        return 1;
    }

    bench::FillRig rig;
    rig.setRecognition(*mode);
    X11WindowSystem windows;
    int status = 0;
    std::printf(
        "| elements | floor ms (in page) | bridge ms | bridge / floor | bridge µs / element "
        "| boxes written (floor / bridge) |%s\n",
        enhanced ? " floor's parts ms (ClearFilled / classic / Recognize / "
                   "SetBoxValues) |"
                 : "");
    std::printf("|---:|---:|---:|---:|---:|---:|%s\n", enhanced ? "---:|" : "");
    std::fflush(stdout);
    int run = 0;
    for (int n : sizes) {
        const QString name = QStringLiteral("floor%1.html").arg(n);
        if (bench::writeFloorPage(dir, name, n, *mode).isEmpty()) {
            std::fprintf(stderr, "bridge_bench: cannot write the page of %d elements\n", n);
            status = 1;
            break;
        }
        browser->navigate(QStringLiteral("http://127.0.0.1:%1/%2").arg(port).arg(name));
        std::unique_ptr<IDocument> doc;
        int length = 0;
        bench::waitUntil(
            [&] {
                doc = browser->document();
                length = doc ? doc->allLength().value_or(0) : 0;
                return length >= n - 4;
            },
            300000);
        if (length < n - 4) {
            std::fprintf(stderr, "bridge_bench: page of %d elements did not load\n", n);
            status = 1;
            break;
        }
        if (auto h = browser->hwnd()) windows.raiseAndActivate(*h);
        const auto warm = bench::floorRun(*doc, length, ++run, 300000);
        if (!warm || warm->written < 0) {
            std::fprintf(stderr, "bridge_bench: the page did not run its recognition\n");
            status = 1;
            break;
        }
        rig.timeFill(Fillin::Walk::Batch);
        const int r = n >= 100000 ? 1 : reps;
        std::vector<double> floors, fills;
        bench::FloorRun last;
        for (int i = 0; i < r; ++i) {
            // The floor run also counts what the fill before it wrote.
            const auto f = bench::floorRun(*doc, length, ++run, 300000);
            if (f) last = *f;
            floors.push_back(f ? f->ms : -1);
            fills.push_back(rig.timeFill(Fillin::Walk::Batch));
        }
        const double f = median(floors), b = median(fills);
        std::printf("| %d | %.1f | %.1f | %.2f | %.1f | %d / %d |", n, f, b, f > 0 ? b / f : 0.0,
                    b * 1000.0 / n, last.written, last.foundFilled);
        if (enhanced) std::printf(" %s |", qPrintable(last.parts));
        std::printf("\n");
        std::fflush(stdout);
    }

    // Shortcut to menu: the resident program must run (bench.sh starts it).
    std::vector<double> times;
    const WindowId hwnd = browser->hwnd().value_or(0);
    for (int i = 0; i < popups && hwnd; ++i) {
        QProcess p;
        p.start(QStringLiteral(PANDREL_BENCH_DIR "/popup_latency"),
                {QStringLiteral("shortcut"), QString::number(hwnd)});
        p.waitForFinished(60000);
        if (p.exitCode() == 0)
            times.push_back(QString::fromUtf8(p.readAllStandardOutput()).toDouble());
        QProcess::execute(QStringLiteral("xdotool"),
                          {QStringLiteral("key"), QStringLiteral("Escape")});
        // The menu is gone once the resident program's menu window is unmapped.
        bench::waitUntil(
            [] {
                QProcess s;
                s.start(QStringLiteral("xdotool"),
                        {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                         QStringLiteral("--class"), QStringLiteral("Kestrup")});
                s.waitForFinished(5000);
                // A window going away mid-search ends xdotool with an X error
                // and no output: that is no answer.
                if (s.readAllStandardError().contains("X Error")) return false;
                return s.readAllStandardOutput().trimmed().split('\n').size() <= 1;
            },
            10000);
    }
    if (popups > 0)
        std::printf("\nAlt+Shift+Y to the profile menu in %s: median %.1f ms of %zu (%s)\n",
                    qPrintable(kind), median(times), times.size(),
                    times.empty() ? "no menu" : "ok");

    browserProcess.terminate();
    if (!browserProcess.waitForFinished(15000)) browserProcess.kill();
    server.kill();
    server.waitForFinished(5000);
    return status;
}
