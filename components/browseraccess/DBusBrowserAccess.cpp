#include "components/browseraccess/DBusBrowserAccess.h"

#include "browserproxy.h"
#include "components/browseraccess/BrowserBus.h"
#include "components/browseraccess/BrowserInterface.h"
#include "components/browseraccess/DBusBrowser.h"
#include "platform/Paths.h"

#include <QDBusConnectionInterface>
#include <QFile>
#include <unistd.h>

namespace pandrel {
namespace {

// The parent of a process, from /proc; 0 when it cannot be read.
std::int64_t parentOf(uint pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return 0;
    const QByteArray line = stat.readAll();
    // "pid (name) state ppid ...": the name may hold blanks and parentheses.
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0) return 0;
    const QList<QByteArray> fields = line.mid(close + 2).split(' ');
    return fields.size() > 1 ? fields.at(1).toLongLong() : 0;
}

} // namespace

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

QStringList DBusBrowserAccess::bridges() const
{
    QStringList out;
    const QDBusConnection& bus = m_bus->connection();
    if (!bus.isConnected()) return out;
    const QStringList names = bus.interface()->registeredServiceNames().value();
    for (const QString& name : names) {
        if (!name.startsWith(BrowserInterface::kBridgeServicePrefix)) continue;
        // Only a bridge of this user drives windows for this user's fills.
        const auto uid = bus.interface()->serviceUid(name);
        if (uid.isValid() && uid.value() == ::getuid()) out.append(name);
    }
    out.sort();
    return out;
}

std::optional<int> DBusBrowserAccess::shellWindowCount()
{
    if (!m_bus->connection().isConnected()) return std::nullopt;
    m_sources.clear();
    int total = 0;
    auto add = [&](std::shared_ptr<BrowserBus> bus) {
        auto reply = bus->proxy().WindowCount();
        if (BrowserBus::failed(reply, "WindowCount")) return false;
        const int count = reply.value();
        m_sources.push_back({std::move(bus), count});
        total += count;
        return true;
    };
    // No browser running is an empty list, not a failure; a browser that
    // fails to answer is.
    if (m_bus->isRunning() && !add(m_bus)) return std::nullopt;
    for (const QString& name : bridges())
        add(std::make_shared<BrowserBus>(m_bus->connection(), name));
    return total;
}

std::unique_ptr<IBrowser> DBusBrowserAccess::shellWindowItem(int index)
{
    if (m_sources.empty() && !shellWindowCount()) return nullptr;
    if (index < 0) return nullptr;
    for (const Source& source : m_sources) {
        if (index >= source.count) {
            index -= source.count;
            continue;
        }
        auto reply = source.bus->proxy().WindowAt(index);
        if (BrowserBus::failed(reply, "WindowAt")) return nullptr;
        return std::make_unique<DBusBrowser>(source.bus, reply.value(), false);
    }
    return nullptr;
}

std::unique_ptr<IBrowser> DBusBrowserAccess::createBrowser()
{
    if (!m_bus->start(m_program)) return nullptr;
    QDBusPendingReply<uint> reply = m_bus->proxy().CreateWindow();
    if (BrowserBus::failed(reply, "CreateWindow")) {
        const QString error = reply.error().name();
        if (!error.endsWith(QLatin1String(".ServiceUnknown")) &&
            !error.endsWith(QLatin1String(".NameHasNoOwner")) &&
            !error.endsWith(QLatin1String(".NoReply")))
            return nullptr;
        // The browser ended between the check and the call: start it once more.
        if (!m_bus->start(m_program)) return nullptr;
        reply = m_bus->proxy().CreateWindow();
        if (BrowserBus::failed(reply, "CreateWindow")) return nullptr;
    }
    return std::make_unique<DBusBrowser>(m_bus, reply.value(), true);
}

std::vector<std::int64_t> DBusBrowserAccess::bridgedBrowserProcesses()
{
    // The bus vouches for the bridge's process; the browser that started it
    // is its parent.
    std::vector<std::int64_t> out;
    for (const QString& name : bridges()) {
        const auto pid = m_bus->connection().interface()->servicePid(name);
        if (!pid.isValid()) continue;
        if (const std::int64_t parent = parentOf(pid.value()); parent > 1) out.push_back(parent);
    }
    return out;
}

std::unique_ptr<IBrowser> DBusBrowserAccess::browserFor(const BrowserTarget& target)
{
    const QDBusConnection& bus = m_bus->connection();
    if (!bus.isConnected()) return nullptr;
    // Only servers of the browser interface: a request cannot point the
    // fills at any other program on the bus.
    const bool bridge = target.service.startsWith(BrowserInterface::kBridgeServicePrefix) &&
                        target.service.size() > BrowserInterface::kBridgeServicePrefix.size();
    if (!bridge && target.service != BrowserInterface::kService) return nullptr;
    const auto uid = bus.interface()->serviceUid(target.service);
    if (!uid.isValid() || uid.value() != ::getuid()) return nullptr;
    auto server = target.service == m_bus->service()
                      ? m_bus
                      : std::make_shared<BrowserBus>(bus, target.service);
    return std::make_unique<DBusBrowser>(std::move(server), target.window, false);
}

} // namespace pandrel
