#include "components/browseraccess/SameUserCallers.h"

#include <QDBusConnectionInterface>

#include <unistd.h>

namespace pandrel {

bool SameUserCallers::allowed(const QDBusConnection& bus, const QString& sender)
{
    auto it = m_known.find(sender);
    if (it == m_known.end()) {
        // Unique names are never reused; forgetting them all now and then
        // only costs a lookup.
        if (m_known.size() > 1000) m_known.clear();
        const auto uid = bus.interface()->serviceUid(sender);
        it = m_known.insert(sender, uid.isValid() && uid.value() == ::getuid());
    }
    return it.value();
}

} // namespace pandrel
