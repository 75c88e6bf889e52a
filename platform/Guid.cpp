/*
 * Makes a new UUID and returns it as braced upper-case text.
 */
#include "platform/Guid.h"

#include <QUuid>

namespace pandrel {

QString createGuidText()
{
    const QUuid id = QUuid::createUuid();
    if (id.isNull()) return QString();
    return id.toString(QUuid::WithBraces).toUpper();
}

} // namespace pandrel
