#include "components/browseraccess/DBusBrowser.h"

#include "components/browseraccess/BrowserBus.h"
#include "components/browseraccess/DBusDocument.h"

namespace pandrel {

DBusBrowser::DBusBrowser(std::shared_ptr<BrowserBus> bus, uint window, bool owned)
    : m_bus(std::move(bus)), m_window(window), m_owned(owned)
{
}

DBusBrowser::~DBusBrowser()
{
    if (m_owned) m_bus->post(QStringLiteral("ReleaseWindow"), {m_window});
}

std::unique_ptr<IDocument> DBusBrowser::document()
{
    const QDBusMessage reply = m_bus->call(QStringLiteral("Document"), {m_window});
    if (BrowserBus::failed(reply) || reply.arguments().isEmpty()) return nullptr;
    return std::make_unique<DBusDocument>(m_bus, m_window,
                                          reply.arguments().constFirst().toString());
}

std::optional<WindowId> DBusBrowser::hwnd()
{
    const QDBusMessage reply = m_bus->call(QStringLiteral("Hwnd"), {m_window});
    if (BrowserBus::failed(reply) || reply.arguments().isEmpty()) return std::nullopt;
    return static_cast<WindowId>(reply.arguments().constFirst().toUInt());
}

bool DBusBrowser::simple(const char* method, const QVariant& arg)
{
    const QDBusMessage reply = m_bus->call(QString::fromLatin1(method), {m_window, arg});
    return !BrowserBus::failed(reply);
}

bool DBusBrowser::setToolBar(bool on)
{
    return simple("SetToolBar", on);
}

bool DBusBrowser::setMenuBar(bool on)
{
    return simple("SetMenuBar", on);
}

bool DBusBrowser::setVisible(bool on)
{
    return simple("SetVisible", on);
}

bool DBusBrowser::navigate(const QString& address)
{
    return simple("Navigate", address);
}

} // namespace pandrel
