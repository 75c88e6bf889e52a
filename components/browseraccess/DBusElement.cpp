/*
 * Reads and writes one page element over D-Bus, sending window, document and element number with
 * each call. Nothing is cached, so every getter asks the browser again; the text getters all go
 * through property.
 */
#include "components/browseraccess/DBusElement.h"

#include "browserproxy.h"
#include "components/browseraccess/BrowserBus.h"

namespace pandrel {

DBusElement::DBusElement(std::shared_ptr<BrowserBus> bus, uint window, QString document,
                         int element)
    : m_bus(std::move(bus)), m_window(window), m_document(std::move(document)), m_element(element)
{
}

std::optional<QString> DBusElement::property(const QString& name)
{
    // Lower-casing makes "TagName" and "tagname" the same request.
    auto reply = m_bus->proxy().ElementProperty(m_window, m_document, m_element, name.toLower());
    // Checked before value(), which on a failed reply gives a default-constructed result that
    // would pass for an empty property.
    if (BrowserBus::failed(reply, "ElementProperty")) return std::nullopt;
    return reply.value();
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
    auto reply = m_bus->proxy().ElementShown(m_window, m_document, m_element);
    // Without this, a failed call would read as false, a hidden element.
    if (BrowserBus::failed(reply, "ElementShown")) return std::nullopt;
    return reply.value();
}

bool DBusElement::setValue(const QString& value)
{
    auto reply = m_bus->proxy().SetElementValue(m_window, m_document, m_element, value);
    // True needs both a completed call and a true answer from the browser.
    return !BrowserBus::failed(reply, "SetElementValue") && reply.value();
}

} // namespace pandrel
