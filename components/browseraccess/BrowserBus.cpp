/*
 * Carries calls to one browser server on the session bus, either through the generated proxy or by
 * method name through call(). Replies are checked with failed(), which also logs the error.
 * start() launches the program if needed and polls isRunning() until the service name appears on
 * the bus.
 */
#include "components/browseraccess/BrowserBus.h"

#include "browserproxy.h"
#include "components/browseraccess/BrowserInterface.h"
#include "platform/LogOnce.h"

#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QProcess>
#include <QThread>

namespace pandrel {

Q_LOGGING_CATEGORY(lcBrowserAccess, "pandrel.browseraccess", QtInfoMsg)

namespace {

constexpr int kShortTimeoutMs = BrowserInterface::kShortCallMs;
constexpr int kLongTimeoutMs = BrowserInterface::kLongCallMs;
constexpr int kStartTimeoutMs = 30000;

} // namespace

// The proxy is built from m_service and m_bus, so both must stay declared before m_proxy in the
// class.
BrowserBus::BrowserBus(QDBusConnection bus, QString service)
    : m_bus(std::move(bus)), m_service(std::move(service)),
      m_proxy(std::make_unique<BrowserProxy>(m_service, BrowserInterface::kObjectPath, m_bus))
{
    if (!m_bus.isConnected()) {
        PANDREL_LOG_ONCE(
            qCWarning(lcBrowserAccess, "no session bus: no browser window can be reached"));
    }
}

// Defined here because the header only forward-declares BrowserProxy, and unique_ptr needs the
// full type to delete it.
BrowserBus::~BrowserBus() = default;

BrowserProxy& BrowserBus::proxy(Wait wait) const
{
    // One proxy serves both waits, so the timeout is set anew for each request. Use the returned
    // reference for one call: a kept one would run under whatever wait was asked for last.
    m_proxy->setTimeout(wait == Wait::Long ? kLongTimeoutMs : kShortTimeoutMs);
    return *m_proxy;
}

QDBusMessage BrowserBus::call(const QString& method, const QList<QVariant>& args, Wait wait) const
{
    if (!m_bus.isConnected())
        return QDBusMessage::createError(QStringLiteral("org.freedesktop.DBus.Error.Disconnected"),
                                         QStringLiteral("No session bus"));
    QDBusMessage m =
        QDBusMessage::createMethodCall(m_service, BrowserInterface::kObjectPath,
                                       QLatin1String(BrowserProxy::staticInterfaceName()), method);
    m.setArguments(args);
    return m_bus.call(m, QDBus::Block, wait == Wait::Long ? kLongTimeoutMs : kShortTimeoutMs);
}

bool BrowserBus::failed(const QDBusMessage& reply, const char* method)
{
    // Anything but a proper reply counts as failed, including the error that call() makes up
    // without a bus.
    if (reply.type() == QDBusMessage::ReplyMessage) return false;
    logFailure(method, QDBusError(reply));
    return true;
}

void BrowserBus::logFailure(const char* method, const QDBusError& error)
{
    qCDebug(lcBrowserAccess, "browser call %s failed: %s: %s", method ? method : "(unnamed)",
            qPrintable(error.name()), qPrintable(error.message()));
}

bool BrowserBus::isRunning() const
{
    return m_bus.isConnected() && m_bus.interface()->isServiceRegistered(m_service).value();
}

bool BrowserBus::start(const QString& program) const
{
    if (!m_bus.isConnected()) return false;
    if (isRunning()) return true;
    if (!QProcess::startDetached(program, {QStringLiteral("--service")})) {
        qCWarning(lcBrowserAccess, "cannot start the browser %s", qPrintable(program));
        return false;
    }
    // Polled rather than waited for with an event loop: the caller's own
    // events must not run inside this call.
    const QDeadlineTimer deadline(kStartTimeoutMs);
    // With a 50 ms pause between checks, 30000 ms allows at most 600 of them.
    while (!deadline.hasExpired()) {
        if (isRunning()) return true;
        QThread::msleep(50);
    }
    qCWarning(lcBrowserAccess, "the browser %s did not come onto the session bus within %d ms",
              qPrintable(program), kStartTimeoutMs);
    return false;
}

} // namespace pandrel
