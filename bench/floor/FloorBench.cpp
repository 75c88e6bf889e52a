// The floor of a whole-form fill: the page runs the same recognition in its
// own script (no process crossing) and reports its time; the batch fill
// through the real browser runs on the same page in the same run.
//
// Run inside a display session with a private bus, for example:
//   tests/session/run-in-session.sh build/bench/floor_bench [--reps N] [sizes...]
// Prints one markdown table row per size.
#include "bench/support/BenchPage.h"
#include "bench/support/FillRig.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

using namespace pandrel;

namespace {

// The fill benchmark's page, then the result box, the trigger box and the
// page's own recognition script.
QString writePage(const QTemporaryDir& dir, int elements, const QString& script)
{
    return bench::writeFillPage(dir, QStringLiteral("floor%1.html").arg(elements), elements,
                                QStringLiteral("<div id='floor-result'></div>"
                                               "<input type='hidden' id='floor-go'><script>") +
                                    script + QStringLiteral("</script>"));
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}

// One in-page run: writes the trigger box, then reads the time the page
// measured. Returns -1 when the page did not answer.
double floorRun(IDocument& doc, int length, int run)
{
    const int resultIndex = length - 3;
    const int goIndex = length - 2;
    const QString tag = QStringLiteral("run%1").arg(run);
    auto result = doc.allItem(resultIndex);
    if (!result || !doc.setValues({{goIndex, tag}})) return -1;
    QString text;
    if (!bench::waitUntil(
            [&] {
                text = result->innerText().value_or(QString());
                return text.endsWith(QLatin1Char(' ') + tag);
            },
            120000))
        return -1;
    return text.section(QLatin1Char(' '), 0, 0).toDouble();
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    int reps = 3;
    if (args.size() >= 2 && args[0] == QLatin1String("--reps")) {
        reps = std::max(1, args[1].toInt());
        args = args.mid(2);
    }
    std::vector<int> sizes;
    for (const QString& a : args)
        sizes.push_back(a.toInt());
    if (sizes.empty()) sizes = {100, 1000, 10000, 100000};

    QFile scriptFile(QStringLiteral(PANDREL_FLOOR_JS));
    if (!scriptFile.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "floor_bench: cannot read %s\n", PANDREL_FLOOR_JS);
        return 1;
    }
    const QString script = QString::fromUtf8(scriptFile.readAll());

    QTemporaryDir dir;
    bench::FillRig rig;
    auto browser = rig.shownBrowser("floor_bench");
    if (!browser) return 1;

    std::printf("| elements | floor ms (in page) | batch ms | batch / floor | fields written |\n");
    std::printf("|---:|---:|---:|---:|---:|\n");
    std::fflush(stdout);
    int run = 0;
    for (int n : sizes) {
        std::unique_ptr<IDocument> doc = bench::load(*browser, writePage(dir, n, script), n);
        const int length = doc ? doc->allLength().value_or(0) : 0;
        const bool loaded = length >= n - 4;
        if (!loaded) {
            std::fprintf(stderr, "floor_bench: page of %d elements did not load\n", n);
            return 1;
        }
        // One warm-up of each, so neither pays for first compilation or layout.
        if (floorRun(*doc, length, ++run) < 0) {
            std::fprintf(stderr, "floor_bench: the page did not run its recognition\n");
            return 1;
        }
        rig.timeFill(Fillin::Walk::Batch);
        const int r = n >= 100000 ? 1 : reps;
        std::vector<double> floors, batches;
        for (int i = 0; i < r; ++i) {
            floors.push_back(floorRun(*doc, length, ++run));
            batches.push_back(rig.timeFill(Fillin::Walk::Batch));
        }
        const auto result = doc->allItem(length - 3);
        const QString written =
            result ? result->innerText().value_or(QString()).section(QLatin1Char(' '), 1, 1)
                   : QString();
        const double f = median(floors), b = median(batches);
        std::printf("| %d | %.1f | %.1f | %.2f | %s |\n", n, f, b, f > 0 ? b / f : 0.0,
                    qPrintable(written));
        std::fflush(stdout);
    }
    return 0;
}
