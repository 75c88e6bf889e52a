// Whole-form fill on the real browser: the batch walk against the
// element-by-element walk on the same generated pages.
//
// Run inside a display session with a private bus, for example:
//   tests/session/run-in-session.sh build/bench/fill_bench [--element-max N] [sizes...]
#include "common/SqliteSettingsStore.h"
#include "components/Plenvo/Fillin.h"
#include "components/browseraccess/DBusBrowserAccess.h"
#include "platform/sodium/SodiumDataProtection.h"
#include "platform/x11/X11WindowSystem.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QUrl>

#include "bench/support/BenchPage.h"

#include <cstdio>

using namespace pandrel;

namespace {

// A page whose element collection holds about `elements` elements.
QString writePage(const QTemporaryDir& dir, int elements)
{
    return bench::writeFile(dir, QStringLiteral("page%1.html").arg(elements),
                            QStringLiteral("<!DOCTYPE html><html><head><meta charset='utf-8'>"
                                           "<title>bench %1</title></head><body><form>")
                                    .arg(elements) +
                                bench::formRows(elements) +
                                QStringLiteral("</form></body></html>"));
}

bool load(IBrowser& browser, const QString& path, int elements)
{
    browser.navigate(QUrl::fromLocalFile(path).toString());
    return bench::waitUntil(
        [&] {
            auto doc = browser.document();
            auto n = doc ? doc->allLength() : std::nullopt;
            return n && *n >= elements - 4;
        },
        120000);
}

double timeFill(const Services& services, Fillin::Walk walk)
{
    QElapsedTimer clock;
    clock.start();
    ComPtr<Fillin> fill(new Fillin(services));
    fill->setWalk(walk);
    fill.reset();
    return double(clock.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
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
    SodiumDataProtection protection(dir.filePath(QStringLiteral("key")));
    SqliteSettingsStore store(dir.filePath(QStringLiteral("settings.db")), protection);
    store.setValue(kApp, QStringLiteral("WebInfo"), QStringLiteral("Flag"), QStringLiteral("1"));
    for (int k = 1; k <= 22; ++k)
        store.setValue(kApp, QStringLiteral("WebInfo1"), QString::number(k),
                       QStringLiteral("value %1").arg(k));
    X11WindowSystem windows;
    DBusBrowserAccess browsers(QStringLiteral(PANDREL_APPDIR "/pandrel-browser"));
    Services services;
    services.settings = &store;
    services.windows = &windows;
    services.browser = &browsers;

    auto browser = browsers.createBrowser();
    if (!browser || !windows.hasDisplay()) {
        std::fprintf(stderr, "fill_bench: needs a display and pandrel-browser\n");
        return 1;
    }
    browser->setVisible(true);
    if (auto id = browser->hwnd()) windows.raiseAndActivate(*id);

    // Batch first for every size, so the growth shows even when the element
    // walk of the large pages takes too long to wait for.
    std::vector<double> batch(sizes.size(), -1);
    std::printf("%10s %12s %14s\n", "elements", "batch ms", "batch us/elem");
    for (std::size_t s = 0; s < sizes.size(); ++s) {
        const int n = sizes[s];
        if (!load(*browser, writePage(dir, n), n)) {
            std::fprintf(stderr, "fill_bench: page of %d elements did not load\n", n);
            return 1;
        }
        batch[s] = timeFill(services, Fillin::Walk::Batch);
        std::printf("%10d %12.1f %14.2f\n", n, batch[s], batch[s] * 1000.0 / n);
        std::fflush(stdout);
    }
    std::printf("\n%10s %12s %12s %8s\n", "elements", "batch ms", "element ms", "ratio");
    for (std::size_t s = 0; s < sizes.size(); ++s) {
        const int n = sizes[s];
        if (n > elementMax) continue;
        if (!load(*browser, writePage(dir, n), n)) return 1;
        const double element = timeFill(services, Fillin::Walk::ElementByElement);
        std::printf("%10d %12.1f %12.1f %8.1f\n", n, batch[s], element, element / batch[s]);
        std::fflush(stdout);
    }
    return 0;
}
