#pragma once

#include "components/browseraccess/BrowserInterface.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingReply>
#include <QList>
#include <QLoggingCategory>
#include <QVariant>
#include <memory>

class BrowserProxy;

namespace pandrel {

Q_DECLARE_LOGGING_CATEGORY(lcBrowserAccess)

// The browser's automation interface on the session bus (org.pandrel.Browser.xml):
// calls go through the proxy generated from it, each waited for without
// running the caller's events.
class BrowserBus {
public:
    // service: the bus name of the server to call; the bundled browser's
    // unless a bridge's is given.
    explicit BrowserBus(QDBusConnection bus, QString service = BrowserInterface::kService);
    ~BrowserBus();

    // Calls that touch a page wait as long as a large document takes.
    enum class Wait { Short, Long };
    BrowserProxy& proxy(Wait wait = Wait::Short) const;

    // Waits for the reply; true when it is an error (or none came in time).
    // Callers stay silent to the user, so a failure goes to the debug log with
    // its error and method, which a sent reply no longer carries.
    template <typename... T>
    static bool failed(QDBusPendingReply<T...>& reply, const char* method = nullptr)
    {
        reply.waitForFinished();
        if (!reply.isError()) return false;
        logFailure(method, reply.error());
        return true;
    }
    static bool failed(const QDBusMessage& reply, const char* method = nullptr);

    // Any method by name, for tests and diagnostics that drive the browser raw.
    QDBusMessage call(const QString& method, const QList<QVariant>& args,
                      Wait wait = Wait::Short) const;

    bool isRunning() const;
    // Starts the browser program without a window and waits, bounded, until it serves.
    bool start(const QString& program) const;

    const QDBusConnection& connection() const { return m_bus; }
    const QString& service() const { return m_service; }

private:
    static void logFailure(const char* method, const QDBusError& error);

    QDBusConnection m_bus;
    QString m_service;
    std::unique_ptr<BrowserProxy> m_proxy;
};

} // namespace pandrel
