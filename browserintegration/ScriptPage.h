#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace pandrel {

class IComponentRuntime;
class IRegistry;

// A registered script page and the classes it creates. Its script names each
// one with new ActiveXObject("Lib.Class"); the objects are created through the
// component runtime and dropped at once, so that each one's final release does
// its work. The bundled browser and the bridge both run pages through this one
// reader, so a page does the same whichever browser chose it.
class ScriptPage final {
public:
    enum class Refusal {
        None,
        NotRegistered, // not a registered script page, or not a file of the install directory
        Unreadable,
    };

    static ScriptPage read(IRegistry* registry, const QString& path, const QString& installDir);
    // The ProgIDs a page's script creates, in order. Only what would run
    // counts: nothing outside a script element, in an HTML comment or in a
    // comment of the script.
    static QStringList progIdsOf(const QString& html);

    Refusal refusal() const { return m_refusal; }
    // Empty when refused.
    const QStringList& progIds() const { return m_progIds; }

    // Creates each object and drops it, in order; returns the ProgIDs created.
    // cannotCreate hears of each one that could not be. Without a runtime
    // nothing is created.
    QStringList create(IComponentRuntime* runtime,
                       const std::function<void(const QString& progId)>& cannotCreate = {}) const;

private:
    Refusal m_refusal = Refusal::None;
    QStringList m_progIds;
};

} // namespace pandrel
