#include "bench/support/Floor.h"

#include "bench/support/BenchPage.h"

#include <QFile>

namespace pandrel::bench {
namespace {

// A script's text inline in the page: "</script" would end its element early.
std::optional<QString> inlineScript(const char* path)
{
    QFile f(QString::fromUtf8(path));
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    QString text = QString::fromUtf8(f.readAll());
    text.replace(QStringLiteral("</script"), QStringLiteral("<\\/script"), Qt::CaseInsensitive);
    return QStringLiteral("<script>") + text + QStringLiteral("</script>");
}

} // namespace

std::optional<Recognition> takeMode(QStringList& args)
{
    const qsizetype at = args.indexOf(QStringLiteral("--mode"));
    if (at < 0) return Recognition::Classic;
    if (at + 1 >= args.size()) return std::nullopt;
    const QString word = args[at + 1];
    args.remove(at, 2);
    if (word == QLatin1String("classic")) return Recognition::Classic;
    if (word == QLatin1String("enhanced")) return Recognition::Enhanced;
    return std::nullopt;
}

const char* modeName(Recognition mode)
{
    return mode == Recognition::Classic ? "classic" : "enhanced";
}

QString writeFloorPage(const QTemporaryDir& dir, const QString& name, int elements,
                       Recognition mode)
{
    const bool enhanced = mode == Recognition::Enhanced;
    const auto floor = inlineScript(PANDREL_FLOOR_JS);
    const auto page = enhanced ? inlineScript(PANDREL_PAGE_SCRIPT) : QString();
    if (!floor || !page) return {};
    // The page script comes first, so the result and trigger boxes keep
    // their places at the end in both modes. The result is not drawn: its
    // text changes once the page is settled, and a fill that starts then
    // must not pay for drawing it.
    return writeFillPage(dir, name, elements,
                         *page +
                             QStringLiteral("<div id='floor-result' style='display:none'></div>"
                                            "<input id='floor-go' data-mode='%1'>")
                                 .arg(QLatin1String(modeName(mode))) +
                             *floor,
                         enhanced ? FillRows::WithUnnamedBoxes : FillRows::Classic);
}

std::optional<FloorRun> floorRun(IDocument& doc, int length, int run, int timeoutMs)
{
    const QString tag = QStringLiteral("run%1").arg(run);
    auto result = doc.allItem(length - 3);
    // The trigger box is a box a person can see: the browsers write no other,
    // and a window still being laid out after the load has no such box yet.
    if (!result || !waitUntil([&] { return doc.setValues({{length - 2, tag}}); }, timeoutMs))
        return std::nullopt;
    QString text;
    if (!waitUntil(
            [&] {
                text = result->innerText().value_or(QString());
                return text.endsWith(QLatin1Char(' ') + tag);
            },
            timeoutMs))
        return std::nullopt;
    // "<ms> <written> <found filled> <parts> <tag>"
    const QStringList f = text.split(QLatin1Char(' '));
    if (f.size() != 5) return std::nullopt;
    return FloorRun{f[0].toDouble(), f[1].toInt(), f[2].toInt(), f[3]};
}

} // namespace pandrel::bench
