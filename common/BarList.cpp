/*
 * Reads fields from bar-separated text and edits bar-enclosed lists by returning changed copies.
 */
#include "common/BarList.h"

namespace pandrel {

namespace {
const QChar kBar(QLatin1Char('|'));
}

QString BarList::field(const QString& text, int k, int maxField)
{
    if (text.isEmpty() || k < 1 || k > maxField) return {};
    int bars = 0;
    qsizetype start = 0;
    for (qsizetype p = 0; p < text.size(); ++p) {
        if (text[p] != kBar) continue;
        // For "a|b|" and k = 2, the first bar moves start to 2 and the second returns "b". Text
        // after the last bar is not a field.
        if (++bars == k) return text.mid(start, p - start);
        start = p + 1;
    }
    return {};
}

QString BarList::removeFirst(const QString& list, const QString& entry)
{
    // The enclosing bars keep "b" from matching inside "ab".
    const QString enclosed = kBar + entry + kBar;
    const qsizetype at = list.indexOf(enclosed);
    if (at < 0) return list;
    QString out = list;
    out.replace(at, enclosed.size(), kBar);
    return out;
}

QString BarList::append(const QString& list, const QString& entry)
{
    return (list.isEmpty() ? empty() : list) + entry + kBar;
}

} // namespace pandrel
