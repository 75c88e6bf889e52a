#include "components/browseraccess/DBusElement.h"

#include "components/browseraccess/BrowserBus.h"

namespace pandrel {

DBusElement::DBusElement(std::shared_ptr<BrowserBus> bus, uint window, QString document,
                         int element)
    : m_bus(std::move(bus)), m_window(window), m_document(std::move(document)), m_element(element)
{
}

std::optional<QString> DBusElement::property(const QString& name)
{
    const QDBusMessage reply = m_bus->call(QStringLiteral("ElementProperty"),
                                           {m_window, m_document, m_element, name.toLower()});
    if (BrowserBus::failed(reply) || reply.arguments().isEmpty()) return std::nullopt;
    return reply.arguments().constFirst().toString();
}

std::optional<QString> DBusElement::tagName()
{
    return property(QStringLiteral("tagname"));
}

std::optional<QString> DBusElement::name()
{
    return property(QStringLiteral("name"));
}

std::optional<QString> DBusElement::type()
{
    return property(QStringLiteral("type"));
}

std::optional<QString> DBusElement::innerText()
{
    return property(QStringLiteral("innertext"));
}

std::optional<bool> DBusElement::shown()
{
    const QDBusMessage reply =
        m_bus->call(QStringLiteral("ElementShown"), {m_window, m_document, m_element});
    if (BrowserBus::failed(reply) || reply.arguments().isEmpty()) return std::nullopt;
    return reply.arguments().constFirst().toBool();
}

bool DBusElement::setValue(const QString& value)
{
    const QDBusMessage reply =
        m_bus->call(QStringLiteral("SetElementValue"), {m_window, m_document, m_element, value});
    return !BrowserBus::failed(reply) && reply.arguments().value(0).toBool();
}

} // namespace pandrel
