/*
 * Reads introspection XML in one streaming pass and keeps the one interface asked for. While the
 * reader is inside that element, its start and end tags are copied to a writer that rebuilds the
 * interface's own XML, and the same pass collects argument signatures and annotations by method
 * name. Callers look methods up afterwards in the finished object, which parse returns only after
 * the whole text has been read without error.
 */
#include "bridge/InterfaceDefinition.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace pandrel {

std::optional<InterfaceDefinition> InterfaceDefinition::parse(const QString& xml,
                                                              const QString& interface)
{
    InterfaceDefinition def;
    QXmlStreamReader reader(xml);
    QXmlStreamWriter writer(&def.m_introspection);
    bool inside = false;
    bool found = false;
    // Empty outside a method element, so the arguments and annotations of signals or properties
    // are copied to the XML but not taken for a method's.
    QString method;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            const QStringView element = reader.name();
            const QXmlStreamAttributes attributes = reader.attributes();
            if (element == QLatin1String("interface") &&
                attributes.value(QLatin1String("name")) == interface) {
                inside = found = true;
                def.m_name = interface;
            }
            if (!inside) continue;
            writer.writeStartElement(element.toString());
            writer.writeAttributes(attributes);
            if (element == QLatin1String("method")) {
                method = attributes.value(QLatin1String("name")).toString();
                def.m_methods.insert(method, {});
            } else if (element == QLatin1String("arg") && !method.isEmpty()) {
                // Document order is kept within each list: arguments s, u and b, the last with
                // direction "out", give in = [s, u] and out = [b], so inSignature() is "su".
                Method& m = def.m_methods[method];
                const QString type = attributes.value(QLatin1String("type")).toString();
                // An argument's direction is "in" unless it says otherwise.
                (attributes.value(QLatin1String("direction")) == QLatin1String("out") ? m.out
                                                                                      : m.in)
                    .append(type);
            } else if (element == QLatin1String("annotation") && !method.isEmpty()) {
                def.m_methods[method].annotations.insert(
                    attributes.value(QLatin1String("name")).toString(),
                    attributes.value(QLatin1String("value")).toString());
            }
        } else if (reader.isEndElement() && inside) {
            writer.writeEndElement();
            if (reader.name() == QLatin1String("method")) method.clear();
            if (reader.name() == QLatin1String("interface")) inside = false;
        }
    }
    // A syntax error after the interface still discards everything collected, because atEnd() also
    // ends the loop on an error.
    if (reader.hasError() || !found) return std::nullopt;
    return def;
}

const InterfaceDefinition::Method* InterfaceDefinition::method(const QString& name) const
{
    const auto it = m_methods.constFind(name);
    return it == m_methods.constEnd() ? nullptr : &*it;
}

} // namespace pandrel
