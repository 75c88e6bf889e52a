// Whole-form fill on the real browser: the batch walk against the
// element-by-element walk on the same generated pages, in one recognition
// mode (enhanced: on the page whose rows end in a box only it fills).
//
// Run inside a display session with a private bus, for example:
//   tests/session/run-in-session.sh build/bench/fill_bench [--mode classic|enhanced]
//   [--element-max N] [sizes...]
#include "bench/support/BenchPage.h"
#include "bench/support/FillRig.h"
#include "bench/support/Floor.h"

#include <QApplication>
#include <QTemporaryDir>

#include <cstdio>

using namespace pandrel;

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const std::optional<bench::Recognition> mode = bench::takeMode(args);
    if (!mode) {
        std::fprintf(stderr, "usage: fill_bench [--mode classic|enhanced] [--element-max N] "
                             "[sizes...]\n");
        return 2;
    }
    const bench::FillRows rows = *mode == bench::Recognition::Enhanced
                                     ? bench::FillRows::WithUnnamedBoxes
                                     : bench::FillRows::Classic;
    int elementMax = 1000;
    if (args.size() >= 2 && args[0] == QLatin1String("--element-max")) {
        elementMax = args[1].toInt();
        args = args.mid(2);
    }
    std::vector<int> sizes;
    for (const QString& a : args)
        sizes.push_back(a.toInt());
    if (sizes.empty()) sizes = {1000, 10000, 100000};

    QTemporaryDir dir;
    bench::FillRig rig;
    rig.setRecognition(*mode);
    auto browser = rig.shownBrowser("fill_bench");
    if (!browser) return 1;
    auto open = [&](int n) {
        return bench::load(
                   *browser,
                   bench::writeFillPage(dir, QStringLiteral("page%1.html").arg(n), n, {}, rows),
                   n) != nullptr;
    };

    // Batch first for every size, so the growth shows even when the element
    // walk of the large pages takes too long to wait for.
    std::vector<double> batch(sizes.size(), -1);
    std::printf("%10s %12s %14s\n", "elements", "batch ms", "batch us/elem");
    for (std::size_t s = 0; s < sizes.size(); ++s) {
        const int n = sizes[s];
        if (!open(n)) {
            std::fprintf(stderr, "fill_bench: page of %d elements did not load\n", n);
            return 1;
        }
        batch[s] = rig.timeFill(Fillin::Walk::Batch);
        std::printf("%10d %12.1f %14.2f\n", n, batch[s], batch[s] * 1000.0 / n);
        std::fflush(stdout);
    }
    std::printf("\n%10s %12s %12s %8s\n", "elements", "batch ms", "element ms", "ratio");
    for (std::size_t s = 0; s < sizes.size(); ++s) {
        const int n = sizes[s];
        if (n > elementMax) continue;
        if (!open(n)) return 1;
        const double element = rig.timeFill(Fillin::Walk::ElementByElement);
        std::printf("%10d %12.1f %12.1f %8.1f\n", n, batch[s], element, element / batch[s]);
        std::fflush(stdout);
    }
    return 0;
}
