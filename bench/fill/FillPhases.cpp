// Where the time of a batch fill goes: each of the three batch calls timed on
// its own, on the fill benchmark's page, with the values a fill would write.
//
//   tests/session/run-in-session.sh build/bench/fill_phases [sizes...]
#include "components/browseraccess/DBusBrowserAccess.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include "bench/support/BenchPage.h"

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
    std::vector<int> sizes;
    for (const QString& a : app.arguments().mid(1))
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
                "| captions | values |\n");
    std::printf("|---:|---:|---:|---:|---:|---:|---:|\n");
    for (int n : sizes) {
        auto doc = bench::load(
            *browser, bench::writeFillPage(dir, QStringLiteral("phases%1.html").arg(n), n), n);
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
        for (int i = 0; i < int(info->size()); ++i) {
            const ElementInfo& e = (*info)[i];
            if (e.tagName == QLatin1String("DIV")) captions.push_back(i);
            if (e.tagName == QLatin1String("INPUT") && !e.name.startsWith(QLatin1Char('u')))
                values.emplace_back(i, QStringLiteral("value %1").arg(i % 22 + 1));
        }
        double textsMs = 1e12, writeMs = 1e12;
        for (int r = 0; r < 3; ++r) {
            t.restart();
            const auto texts = doc->innerTexts(captions);
            textsMs = std::min(textsMs, ms(t));
            t.restart();
            const bool written = doc->setValues(values);
            writeMs = std::min(writeMs, ms(t));
            if (!texts || !written) return 1;
        }
        std::printf("| %d | %.1f | %.1f | %.1f | %.1f | %zu | %zu |\n", n, firstInfoMs, infoMs,
                    textsMs, writeMs, captions.size(), values.size());
        std::fflush(stdout);
    }
    return 0;
}
