#include "common/BarList.h"

namespace pandrel {

namespace {
const QChar kBar(QLatin1Char('|'));
}

bool BarList::contains(const QString& list, const QString& entry)
{
    if (entry.isEmpty() || entry.contains(kBar)) return false;
    return list.contains(kBar + entry + kBar);
}

QStringList BarList::entries(const QString& list)
{
    return list.split(kBar, Qt::SkipEmptyParts);
}

QString BarList::join(const QStringList& entries)
{
    QString list(kBar);
    for (const QString& entry : entries) {
        if (!entry.isEmpty()) list += entry + kBar;
    }
    return list;
}

QString BarList::remove(const QString& list, const QString& entry)
{
    if (!contains(list, entry)) return list;
    QString result = list;
    const QString needle = kBar + entry + kBar;
    // Replace leaves the shared bar, so neighbours stay enclosed.
    qsizetype at = 0;
    while ((at = result.indexOf(needle, at)) >= 0)
        result.remove(at + 1, entry.size() + 1);
    return result;
}

QString BarList::append(const QString& list, const QString& entry)
{
    QString result = list.startsWith(kBar) ? list : kBar + list;
    if (!result.endsWith(kBar)) result += kBar;
    return entry.isEmpty() ? result : result + entry + kBar;
}

} // namespace pandrel
