#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonValue>
#include <QStringList>
#include <QVariant>
#include <optional>

namespace pandrel {

// The methods of one D-Bus interface as its introspection XML defines them,
// and the conversion of their arguments to and from JSON for the extension.
// Only the types the browser interface uses are known: u, i, s, b, as, ai, ab.
class InterfaceDefinition final {
public:
    struct Method {
        QString name;
        QStringList in; // one signature per argument
        QStringList out;
    };

    // The interface named name in the XML; empty when it is not there.
    static InterfaceDefinition fromXml(const QByteArray& xml, const QString& name);

    bool isEmpty() const { return m_methods.isEmpty(); }
    const Method* method(const QString& name) const;
    QString signatureOf(const QStringList& types) const { return types.join(QString()); }
    // The <interface> element, for introspection.
    const QString& xml() const { return m_xml; }

    // A D-Bus argument as JSON; nullopt when it is not of the type.
    static std::optional<QJsonValue> toJson(const QVariant& argument, const QString& type);
    // A JSON answer as a D-Bus argument of the type; nullopt when it does not fit.
    static std::optional<QVariant> fromJson(const QJsonValue& value, const QString& type);

private:
    QHash<QString, Method> m_methods;
    QString m_xml;
};

} // namespace pandrel
