/*
 * Forwards each operation on one browser window to its server as a bus call that carries the
 * window number. A failed call does not surface as an error: document() turns it into null, hwnd()
 * into nullopt and the setters into false. Documents made here share the bus object, which keeps
 * it alive for them after this handle is gone.
 */
#include "components/browseraccess/DBusBrowser.h"

#include "browserproxy.h"
#include "components/browseraccess/BrowserBus.h"
#include "components/browseraccess/DBusDocument.h"

namespace pandrel {

DBusBrowser::DBusBrowser(std::shared_ptr<BrowserBus> bus, uint window, bool owned)
    : m_bus(std::move(bus)), m_window(window), m_owned(owned)
{
}

// Only an owning handle releases its window; one built with owned false leaves the window alone.
DBusBrowser::~DBusBrowser()
{
    // Sent without waiting for the answer.
    if (m_owned) m_bus->proxy().ReleaseWindow(m_window);
}

std::unique_ptr<IDocument> DBusBrowser::document()
{
    auto reply = m_bus->proxy().Document(m_window);
    if (BrowserBus::failed(reply, "Document")) return nullptr;
    // The reply is the token that the document sends back with its later requests.
    return std::make_unique<DBusDocument>(m_bus, m_window, reply.value());
}

std::optional<WindowId> DBusBrowser::hwnd()
{
    auto reply = m_bus->proxy().Hwnd(m_window);
    if (BrowserBus::failed(reply, "Hwnd")) return std::nullopt;
    return static_cast<WindowId>(reply.value());
}

// The window settings answer only whether the window was there.
bool DBusBrowser::setToolBar(bool on)
{
    auto reply = m_bus->proxy().SetToolBar(m_window, on);
    return !BrowserBus::failed(reply, "SetToolBar");
}

bool DBusBrowser::setMenuBar(bool on)
{
    auto reply = m_bus->proxy().SetMenuBar(m_window, on);
    return !BrowserBus::failed(reply, "SetMenuBar");
}

bool DBusBrowser::setVisible(bool on)
{
    auto reply = m_bus->proxy().SetVisible(m_window, on);
    return !BrowserBus::failed(reply, "SetVisible");
}

bool DBusBrowser::navigate(const QString& address)
{
    auto reply = m_bus->proxy().Navigate(m_window, address);
    return !BrowserBus::failed(reply, "Navigate");
}

} // namespace pandrel
