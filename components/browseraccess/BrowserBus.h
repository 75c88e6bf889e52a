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

    explicit BrowserBus(QDBusConnection bus);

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

private:
    QDBusMessage message(const QString& method, const QList<QVariant>& args) const;
    QDBusConnection m_bus;
};

} // namespace pandrel
