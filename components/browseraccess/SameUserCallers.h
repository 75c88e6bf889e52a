#pragma once
// Who may call a server of the browser interface: programs of the user it
// runs as. Each caller's answer is kept by its unique bus name.
#include <QDBusConnection>
#include <QHash>
#include <QString>

namespace pandrel {

class SameUserCallers {
public:
    bool allowed(const QDBusConnection& bus, const QString& sender);

private:
    QHash<QString, bool> m_known; // unique bus name -> allowed
};

} // namespace pandrel
