/*
 * Builds the HTML pages that the benchmarks fill, opens them in a browser and supplies the polling
 * wait used for that. writeFillPage wraps the rows of formRows in a form and hands the text to
 * writeFile; load then navigates to the path and polls through waitUntil until the document is
 * large enough.
 */
#include "bench/support/BenchPage.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

namespace pandrel::bench {
namespace {

QString formRows(int elements, FillRows rows)
{
    QString html;
    const char* captions[] = {"电话：", "城市：", "联系人：", "备注："};
    // Boxes with neither name nor caption in front, which only the enhanced
    // recognizer fills: by their placeholder, or by the label around them.
    const char* unnamed[] = {"<input placeholder='邮政编码'>", "<label>公司名称<input></label>",
                             "<input placeholder='身份证号码'>", "<label>传真<input></label>"};
    const int unnamedElements[] = {1, 2, 1, 2};
    // n starts at 6 for html, head, meta, title, body and form, and each row adds its div and
    // three inputs. For 20 classic elements n runs 6, 10, 14, 18, so four rows give 22: the count
    // may pass the request but never falls short.
    for (int i = 0, n = 6; n < elements; ++i, n += 4) {
        html += QStringLiteral("<div>%1</div><input name='c%2'><input name='email'>"
                               "<input name='u%2'>")
                    .arg(QString::fromUtf8(captions[i % 4]))
                    .arg(i);
        if (rows == FillRows::WithUnnamedBoxes) {
            html += QString::fromUtf8(unnamed[i % 4]);
            n += unnamedElements[i % 4];
        }
    }
    return html;
}

} // namespace

QString writeFile(const QTemporaryDir& dir, const QString& name, const QString& html)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return {};
    f.write(html.toUtf8());
    return path;
}

QString writeFillPage(const QTemporaryDir& dir, const QString& name, int elements,
                      const QString& tail, FillRows rows)
{
    return writeFile(dir, name,
                     QStringLiteral("<!DOCTYPE html><html><head><meta charset='utf-8'>"
                                    "<title>fill %1</title></head><body><form>")
                             .arg(elements) +
                         formRows(elements, rows) + QStringLiteral("</form>") + tail +
                         QStringLiteral("</body></html>"));
}

std::unique_ptr<IDocument> load(IBrowser& browser, const QString& path, int elements)
{
    browser.navigate(QUrl::fromLocalFile(path).toString());
    std::unique_ptr<IDocument> doc;
    const bool loaded = waitUntil(
        [&] {
            // The document is fetched anew on each poll. For 1000 elements a count of 996 is
            // enough; a missing length counts as 0.
            doc = browser.document();
            return doc && doc->allLength().value_or(0) >= elements - 4;
        },
        120000);
    return loaded ? std::move(doc) : nullptr;
}

bool waitUntil(const std::function<bool()>& cond, int ms)
{
    const QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        if (cond()) return true;
        QCoreApplication::processEvents();
        QThread::msleep(10);
    }
    // One last check, so a condition that came true during the final sleep still counts.
    return cond();
}

} // namespace pandrel::bench
