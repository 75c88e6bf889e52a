#include "components/browseraccess/BrowserBus.h"

#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QProcess>
#include <QThread>

namespace pandrel {
namespace {

const char* const kPath = "/org/pandrel/Browser";
const char* const kInterface = "org.pandrel.Browser";
constexpr int kShortTimeoutMs = 30000;
constexpr int kLongTimeoutMs = 300000;
constexpr int kStartTimeoutMs = 30000;

} // namespace

const char* BrowserBus::serviceName()
{
    return "org.pandrel.Browser";
}

const char* BrowserBus::bridgePrefix()
{
    return "org.pandrel.Browser.Bridge.";
}

BrowserBus::BrowserBus(QDBusConnection bus, QString service)
    : m_bus(std::move(bus)), m_service(std::move(service))
{
}

QDBusMessage BrowserBus::message(const QString& method, const QList<QVariant>& args) const
{
    QDBusMessage m = QDBusMessage::createMethodCall(m_service, QString::fromLatin1(kPath),
                                                    QString::fromLatin1(kInterface), method);
    m.setArguments(args);
    return m;
}

QDBusMessage BrowserBus::call(const QString& method, const QList<QVariant>& args, Wait wait) const
{
    if (!m_bus.isConnected())
        return QDBusMessage::createError(QStringLiteral("org.freedesktop.DBus.Error.Disconnected"),
                                         QStringLiteral("No session bus"));
    return m_bus.call(message(method, args), QDBus::Block,
                      wait == Wait::Long ? kLongTimeoutMs : kShortTimeoutMs);
}

void BrowserBus::post(const QString& method, const QList<QVariant>& args) const
{
    if (m_bus.isConnected()) m_bus.send(message(method, args));
}

bool BrowserBus::failed(const QDBusMessage& reply)
{
    return reply.type() != QDBusMessage::ReplyMessage;
}

bool BrowserBus::isRunning() const
{
    return m_bus.isConnected() && m_bus.interface()->isServiceRegistered(m_service).value();
}

bool BrowserBus::start(const QString& program) const
{
    if (!m_bus.isConnected()) return false;
    if (isRunning()) return true;
    if (!QProcess::startDetached(program, {QStringLiteral("--service")})) return false;
    // Polled rather than waited for with an event loop: the caller's own
    // events must not run inside this call.
    const QDeadlineTimer deadline(kStartTimeoutMs);
    while (!deadline.hasExpired()) {
        if (isRunning()) return true;
        QThread::msleep(50);
    }
    return false;
}

} // namespace pandrel
