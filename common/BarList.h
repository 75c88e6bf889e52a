#pragma once

#include <QString>
#include <QStringList>

namespace pandrel {

// Bar-enclosed lists: a bar, then every entry followed by a bar ("|" is the
// empty list, "|a|b|" holds a and b). Entries match whole and exactly.
class BarList final {
public:
    static bool contains(const QString& list, const QString& entry);
    // The list without any occurrence of entry; other entries keep their order.
    static QString remove(const QString& list, const QString& entry);
    // The list with entry added at the end; a list that is empty or lacks its
    // leading bar is treated as the empty list "|" plus what it holds.
    static QString append(const QString& list, const QString& entry);
    static QStringList entries(const QString& list);
    static QString join(const QStringList& entries);
};

} // namespace pandrel
