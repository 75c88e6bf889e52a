// Where the time of a batch fill goes: each of the three batch calls timed on
// its own, on the fill benchmark's page, with the values a fill would write.
// With --mode enhanced, on the page whose rows end in a box only the enhanced
// recognition fills, also the calls of that mode: Recognize, SetBoxValues,
// and ClearFilled taking out all of it again.
//
//   tests/session/run-in-session.sh build/bench/fill_phases [--mode classic|enhanced] [sizes...]
#include "components/browseraccess/DBusBrowserAccess.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include "bench/support/BenchPage.h"
#include "bench/support/Floor.h"

#include <algorithm>
#include <cstdio>

using namespace pandrel;

namespace {

double ms(const QElapsedTimer& t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const std::optional<bench::Recognition> mode = bench::takeMode(args);
    if (!mode) {
        std::fprintf(stderr, "usage: fill_phases [--mode classic|enhanced] [sizes...]\n");
        return 2;
    }
    const bool enhanced = *mode == bench::Recognition::Enhanced;
    std::vector<int> sizes;
    for (const QString& a : args)
        sizes.push_back(a.toInt());
    if (sizes.empty()) sizes = {1000, 10000, 100000};

    QTemporaryDir dir;
    DBusBrowserAccess access(QStringLiteral(PANDREL_APPDIR "/pandrel-browser"));
    auto browser = access.createBrowser();
    if (!browser) {
        std::fprintf(stderr, "fill_phases: no browser\n");
        return 1;
    }
    std::printf("| elements | first allInfo ms | allInfo ms | innerTexts ms | setValues ms "
                "| captions | values |%s\n",
                enhanced ? " recognize ms | setBoxValues ms | clearFilled ms | boxes |" : "");
    std::printf("|---:|---:|---:|---:|---:|---:|---:|%s\n", enhanced ? "---:|---:|---:|---:|" : "");
    for (int n : sizes) {
        auto doc =
            bench::load(*browser,
                        bench::writeFillPage(dir, QStringLiteral("phases%1.html").arg(n), n, {},
                                             enhanced ? bench::FillRows::WithUnnamedBoxes
                                                      : bench::FillRows::Classic),
                        n);
        if (!doc) return 1;

        // The first call of each kind also pays for first compilation and,
        // for the first reads, for the page's layout; the best of three counts.
        QElapsedTimer t;
        double firstInfoMs = 0, infoMs = 1e12;
        std::optional<std::vector<ElementInfo>> info;
        for (int r = 0; r < 3; ++r) {
            t.restart();
            info = doc->allInfo();
            if (r == 0) firstInfoMs = ms(t);
            infoMs = std::min(infoMs, ms(t));
            if (!info) return 1;
        }

        std::vector<int> captions;
        std::vector<std::pair<int, QString>> values;
        RecognizeRequest request;
        for (int i = 0; i < int(info->size()); ++i) {
            const ElementInfo& e = (*info)[i];
            if (e.tagName == QLatin1String("DIV")) captions.push_back(i);
            if (e.tagName == QLatin1String("INPUT") && !e.name.isEmpty() &&
                !e.name.startsWith(QLatin1Char('u'))) {
                values.emplace_back(i, QStringLiteral("value %1").arg(i % 22 + 1));
                request.classic.emplace_back(i, i % 22 + 1);
            }
        }
        for (int k = 1; k <= 22; ++k) {
            request.learned.push_back(QStringLiteral("|"));
            request.fields.push_back(k);
        }
        double textsMs = 1e12, writeMs = 1e12;
        double recognizeMs = 1e12, boxesMs = 1e12, clearMs = 1e12;
        std::size_t boxes = 0;
        for (int r = 0; r < 3; ++r) {
            t.restart();
            const auto texts = doc->innerTexts(captions);
            textsMs = std::min(textsMs, ms(t));
            t.restart();
            const bool written = doc->setValues(values);
            writeMs = std::min(writeMs, ms(t));
            if (!texts || !written) return 1;
            if (!enhanced) continue;
            // Each round ends with the page emptied again, so the next finds
            // the boxes the enhanced pass fills empty, as a first fill does.
            t.restart();
            const auto decided = doc->recognize(request);
            recognizeMs = std::min(recognizeMs, ms(t));
            if (!decided) return 1;
            std::vector<std::pair<QString, QString>> boxValues;
            for (const BoxField& d : *decided)
                boxValues.emplace_back(d.box, QStringLiteral("value %1").arg(d.field));
            boxes = boxValues.size();
            t.restart();
            const bool boxesWritten = boxValues.empty() || doc->setBoxValues(boxValues);
            boxesMs = std::min(boxesMs, ms(t));
            t.restart();
            const bool cleared = doc->clearFilled();
            clearMs = std::min(clearMs, ms(t));
            if (!boxesWritten || !cleared) return 1;
        }
        std::printf("| %d | %.1f | %.1f | %.1f | %.1f | %zu | %zu |", n, firstInfoMs, infoMs,
                    textsMs, writeMs, captions.size(), values.size());
        if (enhanced)
            std::printf(" %.1f | %.1f | %.1f | %zu |", recognizeMs, boxesMs, clearMs, boxes);
        std::printf("\n");
        std::fflush(stdout);
    }
    return 0;
}
