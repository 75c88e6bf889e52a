// Reads the tag, name and type of every element of a generated page through
// the batch call and through one-element calls, and reports the ratio.
// Run it in a session with a display and a session bus, for example:
//   tests/session/run-in-session.sh build/bench/browser_bench [ELEMENTS] [batch]
// ("batch" times only the batch call, for very large pages).
#include "components/browseraccess/DBusBrowserAccess.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>

namespace {

using namespace pandrel;

QString generatedPage(int elements)
{
    // html, head, title and body, then form fields in groups of four.
    QString html = QStringLiteral("<html><head><title>Bench</title></head><body><form>");
    for (int i = 4; i < elements; ++i) {
        switch (i % 4) {
        case 0:
            html += QStringLiteral("<div>");
            break;
        case 1:
            html += QStringLiteral("<input name='f%1' type='text'>").arg(i);
            break;
        case 2:
            html += QStringLiteral("<span>label %1</span>").arg(i);
            break;
        default:
            html += QStringLiteral("</div><p>x</p>");
            break;
        }
    }
    return html + QStringLiteral("</form></body></html>");
}

std::unique_ptr<IDocument> loadPage(IBrowser& browser, const QString& file, int elements)
{
    browser.navigate(file);
    const QDeadlineTimer deadline(120000);
    while (!deadline.hasExpired()) {
        auto doc = browser.document();
        if (doc && doc->allLength().value_or(0) >= elements - 1) return doc;
        QThread::msleep(100);
    }
    return nullptr;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int elements = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 10000;
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("bench.html"));
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(generatedPage(elements).toUtf8()) < 0)
        return 1;
    out.close();

    DBusBrowserAccess access;
    auto browser = access.createBrowser();
    if (!browser) {
        std::fprintf(stderr, "no browser\n");
        return 1;
    }
    auto doc = loadPage(*browser, file, elements);
    if (!doc) {
        std::fprintf(stderr, "the page did not load\n");
        return 1;
    }
    const int length = doc->allLength().value_or(0);

    QElapsedTimer t;
    t.start();
    const auto info = doc->allInfo();
    const qint64 batchNs = t.nsecsElapsed();
    if (!info || int(info->size()) != length) return 1;

    if (argc > 2 && QString::fromLocal8Bit(argv[2]) == QLatin1String("batch")) {
        std::printf("elements: %d\nbatch call: %10.1f ms\n", length, batchNs / 1e6);
        return 0;
    }

    t.restart();
    int matched = 0;
    for (int i = 0; i < length; ++i) {
        auto e = doc->allItem(i);
        if (!e) return 1;
        const auto tag = e->tagName();
        const auto name = e->name();
        e->type(); // elements without a type answer an error, as they should
        if (tag == (*info)[i].tagName && name == (*info)[i].name) ++matched;
    }
    const qint64 singleNs = t.nsecsElapsed();

    std::printf("elements: %d (matched %d)\n", length, matched);
    std::printf("batch call:        %10.1f ms\n", batchNs / 1e6);
    std::printf("one-element calls: %10.1f ms\n", singleNs / 1e6);
    std::printf("ratio: %.1f\n", double(singleNs) / double(std::max<qint64>(batchNs, 1)));
    return matched == length ? 0 : 1;
}
