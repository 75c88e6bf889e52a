#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QList>
#include <QVariant>

namespace pandrel {

// The browser's automation interface on the session bus (browser/README.md):
// one blocking call each, answering the reply or an error message.
class BrowserBus {
public:
    static const char* serviceName();
    // Each browser bridge serves under this prefix followed by a name of its own.
    static const char* bridgePrefix();

    // service: the bundled browser unless a bridge is named.
    explicit BrowserBus(QDBusConnection bus, QString service = QString::fromLatin1(serviceName()));

    // Calls that touch a page wait as long as a large document takes.
    enum class Wait { Short, Long };
    QDBusMessage call(const QString& method, const QList<QVariant>& args,
                      Wait wait = Wait::Short) const;
    // Sends without waiting for an answer.
    void post(const QString& method, const QList<QVariant>& args) const;
    static bool failed(const QDBusMessage& reply);

    bool isRunning() const;
    // Starts the browser program without a window and waits, bounded, until it serves.
    bool start(const QString& program) const;

    const QDBusConnection& connection() const { return m_bus; }
    const QString& service() const { return m_service; }

private:
    QDBusMessage message(const QString& method, const QList<QVariant>& args) const;
    QDBusConnection m_bus;
    QString m_service;
};

} // namespace pandrel
