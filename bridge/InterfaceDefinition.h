#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>

namespace pandrel {

// What a D-Bus interface's introspection XML says of its methods: each one's
// input and output signatures, in order, and its annotations. The bridge
// serves the browser interface from its one definition with it, so a method
// added there is passed on without a line of its own here.
class InterfaceDefinition final {
public:
    struct Method {
        QStringList in; // one signature per argument
        QStringList out;
        QHash<QString, QString> annotations;
        QString inSignature() const { return in.join(QString()); }
    };

    // The named interface of the XML; nullopt when the text holds none or is
    // not well-formed.
    static std::optional<InterfaceDefinition> parse(const QString& xml, const QString& interface);

    const QString& name() const { return m_name; }
    const Method* method(const QString& name) const;
    QStringList methodNames() const { return m_methods.keys(); }
    // The interface element as introspection hands it out.
    const QString& introspection() const { return m_introspection; }

private:
    QString m_name;
    QHash<QString, Method> m_methods;
    QString m_introspection;
};

} // namespace pandrel
