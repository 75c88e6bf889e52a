// The floor of a whole-form fill: the page runs the same recognition in its
// own script (no process crossing) and reports its time; the batch fill
// through the real browser runs on the same page in the same run, with the
// store's recognition set to the same mode.
//
// Run inside a display session with a private bus, for example:
//   tests/session/run-in-session.sh build/bench/floor_bench [--mode classic|enhanced]
//   [--reps N] [sizes...]
// Prints one markdown table row per size.
#include "bench/support/BenchPage.h"
#include "bench/support/FillRig.h"
#include "bench/support/Floor.h"

#include <QApplication>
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
    const std::optional<bench::Recognition> mode = bench::takeMode(args);
    int reps = 3;
    if (args.size() >= 2 && args[0] == QLatin1String("--reps")) {
        reps = std::max(1, args[1].toInt());
        args = args.mid(2);
    }
    if (!mode) {
        std::fprintf(stderr,
                     "usage: floor_bench [--mode classic|enhanced] [--reps N] [sizes...]\n");
        return 2;
    }
    const bool enhanced = *mode == bench::Recognition::Enhanced;
    std::vector<int> sizes;
    for (const QString& a : args)
        sizes.push_back(a.toInt());
    if (sizes.empty()) sizes = {100, 1000, 10000, 100000};

    QTemporaryDir dir;
    bench::FillRig rig;
    rig.setRecognition(*mode);
    auto browser = rig.shownBrowser("floor_bench");
    if (!browser) return 1;

    std::printf("| elements | floor ms (in page) | batch ms | batch / floor | batch µs / element "
                "| boxes written (floor / batch) |%s\n",
                enhanced ? " floor's parts ms (ClearFilled / classic / Recognize / "
                           "SetBoxValues) |"
                         : "");
    std::printf("|---:|---:|---:|---:|---:|---:|%s\n", enhanced ? "---:|" : "");
    std::fflush(stdout);
    int run = 0;
    for (int n : sizes) {
        const QString path =
            bench::writeFloorPage(dir, QStringLiteral("floor%1.html").arg(n), n, *mode);
        std::unique_ptr<IDocument> doc = path.isEmpty() ? nullptr : bench::load(*browser, path, n);
        const int length = doc ? doc->allLength().value_or(0) : 0;
        if (length < n - 4) {
            std::fprintf(stderr, "floor_bench: page of %d elements did not load\n", n);
            return 1;
        }
        // One warm-up of each, so neither pays for first compilation or layout.
        const auto warm = bench::floorRun(*doc, length, ++run, 120000);
        if (!warm || warm->written < 0) {
            std::fprintf(stderr, "floor_bench: the page did not run its recognition\n");
            return 1;
        }
        rig.timeFill(Fillin::Walk::Batch);
        const int r = reps;
        std::vector<double> floors, batches;
        bench::FloorRun last;
        for (int i = 0; i < r; ++i) {
            // The floor run also counts what the fill before it wrote.
            const auto f = bench::floorRun(*doc, length, ++run, 120000);
            if (f) last = *f;
            floors.push_back(f ? f->ms : -1);
            batches.push_back(rig.timeFill(Fillin::Walk::Batch));
        }
        const double f = median(floors), b = median(batches);
        std::printf("| %d | %.1f | %.1f | %.2f | %.1f | %d / %d |", n, f, b, f > 0 ? b / f : 0.0,
                    b * 1000.0 / n, last.written, last.foundFilled);
        if (enhanced) std::printf(" %s |", qPrintable(last.parts));
        std::printf("\n");
        std::fflush(stdout);
    }
    return 0;
}
