#include "components/browseraccess/DBusBrowserAccess.h"

#include "browserproxy.h"
#include "components/browseraccess/BrowserBus.h"
#include "components/browseraccess/DBusBrowser.h"
#include "platform/Paths.h"

namespace pandrel {

DBusBrowserAccess::DBusBrowserAccess()
    : DBusBrowserAccess(Paths::installDir() + QStringLiteral("/pandrel-browser"))
{
}

DBusBrowserAccess::DBusBrowserAccess(QString program)
    : m_bus(std::make_shared<BrowserBus>(QDBusConnection::sessionBus())),
      m_program(std::move(program))
{
}

DBusBrowserAccess::~DBusBrowserAccess() = default;

std::optional<int> DBusBrowserAccess::shellWindowCount()
{
    // No browser running is an empty list, not a failure.
    if (!m_bus->isRunning())
        return m_bus->connection().isConnected() ? std::optional<int>(0) : std::nullopt;
    auto reply = m_bus->proxy().WindowCount();
    if (BrowserBus::failed(reply)) return std::nullopt;
    return reply.value();
}

std::unique_ptr<IBrowser> DBusBrowserAccess::shellWindowItem(int index)
{
    auto reply = m_bus->proxy().WindowAt(index);
    if (BrowserBus::failed(reply)) return nullptr;
    return std::make_unique<DBusBrowser>(m_bus, reply.value(), false);
}

std::unique_ptr<IBrowser> DBusBrowserAccess::createBrowser()
{
    if (!m_bus->start(m_program)) return nullptr;
    QDBusPendingReply<uint> reply = m_bus->proxy().CreateWindow();
    if (BrowserBus::failed(reply)) {
        const QString error = reply.error().name();
        if (!error.endsWith(QLatin1String(".ServiceUnknown")) &&
            !error.endsWith(QLatin1String(".NameHasNoOwner")) &&
            !error.endsWith(QLatin1String(".NoReply")))
            return nullptr;
        // The browser ended between the check and the call: start it once more.
        if (!m_bus->start(m_program)) return nullptr;
        reply = m_bus->proxy().CreateWindow();
        if (BrowserBus::failed(reply)) return nullptr;
    }
    return std::make_unique<DBusBrowser>(m_bus, reply.value(), true);
}

} // namespace pandrel
