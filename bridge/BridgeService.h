#pragma once

#include "bridge/InterfaceDefinition.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QHash>
#include <QJsonObject>
#include <cstdint>
#include <functional>

namespace pandrel {

class ExtensionPort;
class IWindowSystem;
class TriggerRunner;

// Serves the browser automation interface for the windows of the browser
// that started this bridge: each call goes to the extension over the port,
// each answer comes back as the reply. The interface is the one the bundled
// browser serves, read from its definition file; Hwnd is answered here, from
// the screen's windows of the browser's process.
class BridgeService final : public QDBusVirtualObject {
    Q_OBJECT
public:
    BridgeService(InterfaceDefinition definition, QDBusConnection bus, ExtensionPort& port,
                  TriggerRunner& triggers, IWindowSystem* windows, std::int64_t browserPid,
                  QObject* parent = nullptr);

    // Exports the object and takes a bus name of its own under the bridges' prefix.
    bool start();
    QString busName() const { return m_name; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;
    QString introspect(const QString& path) const override;

    // What the extension sends: answers, requests for the registered
    // entries, the user's choice of an entry or a button.
    void received(const QJsonObject& message);
    // The browser went away: every waiting caller learns it.
    void portClosed();

private:
    using Answer = std::function<void(const QJsonObject&)>;
    bool callerAllowed(const QDBusMessage& message);
    void forward(const QDBusMessage& message, const InterfaceDefinition::Method& method);
    void ask(const QString& call, const QJsonArray& args, Answer answer);
    void answerHwnd(const QDBusMessage& message, uint window, const QJsonObject& answer);
    void replyError(const QDBusMessage& message, const QString& name, const QString& text);

    InterfaceDefinition m_definition;
    QDBusConnection m_bus;
    ExtensionPort& m_port;
    TriggerRunner& m_triggers;
    IWindowSystem* m_windows;
    std::int64_t m_browserPid;
    QString m_name;
    QHash<QString, bool> m_callers; // unique bus name -> allowed
    QHash<qint64, Answer> m_waiting;
    qint64 m_nextId = 1;
};

} // namespace pandrel
