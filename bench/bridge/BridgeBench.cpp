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
#include "bench/support/BridgedBrowser.h"
#include "bench/support/FillRig.h"
#include "bench/support/Floor.h"
#include "bench/support/PageServer.h"

#include <QApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

using namespace pandrel;

namespace {

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const std::optional<bench::BridgedBrowser::Kind> browserKind =
        args.isEmpty() ? std::nullopt : bench::BridgedBrowser::kindOf(args[0]);
    if (!browserKind) {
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

    QTemporaryDir dir;
    bench::PageServer server(dir.path());
    bench::BridgedBrowser bridged(*browserKind);
    std::unique_ptr<DBusBrowser> browser =
        server.port() ? bridged.start(QStringLiteral("about:blank"), 90000) : nullptr;
    if (!browser) {
        std::fprintf(stderr, "bridge_bench: no page server or no bridge from %s\n",
                     qPrintable(kind));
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
        browser->navigate(server.url(name));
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
        const int r = reps;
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

    return status;
}
