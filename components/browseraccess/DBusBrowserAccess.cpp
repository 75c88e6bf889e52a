#include "components/browseraccess/DBusBrowserAccess.h"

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
    const QDBusMessage reply = m_bus->call(QStringLiteral("WindowCount"), {});
    if (BrowserBus::failed(reply) || reply.arguments().isEmpty()) return std::nullopt;
    return reply.arguments().constFirst().toInt();
}

std::unique_ptr<IBrowser> DBusBrowserAccess::shellWindowItem(int index)
{
    const QDBusMessage reply = m_bus->call(QStringLiteral("WindowAt"), {index});
    if (BrowserBus::failed(reply) || reply.arguments().isEmpty()) return nullptr;
    return std::make_unique<DBusBrowser>(m_bus, reply.arguments().constFirst().toUInt(), false);
}

std::unique_ptr<IBrowser> DBusBrowserAccess::createBrowser()
{
    if (!m_bus->start(m_program)) return nullptr;
    QDBusMessage reply = m_bus->call(QStringLiteral("CreateWindow"), {});
    const QString error = reply.errorName();
    if (BrowserBus::failed(reply) && (error.endsWith(QLatin1String(".ServiceUnknown")) ||
                                      error.endsWith(QLatin1String(".NameHasNoOwner")) ||
                                      error.endsWith(QLatin1String(".NoReply")))) {
        // The browser ended between the check and the call: start it once more.
        if (!m_bus->start(m_program)) return nullptr;
        reply = m_bus->call(QStringLiteral("CreateWindow"), {});
    }
    if (BrowserBus::failed(reply) || reply.arguments().isEmpty()) return nullptr;
    return std::make_unique<DBusBrowser>(m_bus, reply.arguments().constFirst().toUInt(), true);
}

} // namespace pandrel
