#pragma once
#include "components/browseraccess/SameUserCallers.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QStringList>
#include <cstdint>
#include <functional>

namespace pandrel {

class ExtensionPort;
class IWindowSystem;
class TriggerRunner;

// Serves the browser automation interface (org.pandrel.Browser.xml, through
// the adaptor generated from it) for the windows of the browser that started
// this bridge: each call goes to the extension over the port under the
// method's own name, and the extension's answer becomes the reply. Hwnd is
// answered here, from the screen's windows of the browser's process; the
// calls the desktop browsers cannot serve answer NotSupported.
class BridgeService final : public QObject, protected QDBusContext {
    Q_OBJECT
public:
    BridgeService(QDBusConnection bus, ExtensionPort& port, TriggerRunner& triggers,
                  IWindowSystem* windows, std::int64_t browserPid, QObject* parent = nullptr);

    // Exports the object and takes a bus name of its own under the bridges' prefix.
    bool start();
    QString busName() const { return m_name; }

    // What the extension sends: answers, requests for the registered
    // entries, the user's choice of an entry or a button.
    void received(const QJsonObject& message);
    // The browser went away: every waiting caller learns it.
    void portClosed();

    // The interface's methods, called by the adaptor inside a bus call; each
    // answers later, when the extension has.
    int WindowCount();
    uint WindowAt(int index);
    uint CreateWindow();
    uint OpenWindow(const QString& address);
    void ReleaseWindow(uint window);
    uint Hwnd(uint window);
    QString Title(uint window);
    QString Address(uint window);
    bool SetToolBar(uint window, bool on);
    bool SetMenuBar(uint window, bool on);
    bool SetVisible(uint window, bool on);
    bool IsVisible(uint window);
    bool Navigate(uint window, const QString& address);

    QString Document(uint window);
    QString DocumentType(uint window, const QString& doc);
    int AllLength(uint window, const QString& doc);
    int AllItem(uint window, const QString& doc, int index);
    int ActiveElement(uint window, const QString& doc);
    bool Write(uint window, const QString& html);
    QStringList AllInfo(uint window, const QString& doc, QStringList& names, QStringList& types,
                        QList<bool>& shown);
    QStringList InnerTexts(uint window, const QString& doc, const QList<int>& indexes,
                           QList<bool>& present);
    bool SetValues(uint window, const QString& doc, const QList<int>& indexes,
                   const QStringList& values);

    QString ElementProperty(uint window, const QString& doc, int element, const QString& name);
    QString Recognize(uint window, const QString& doc, const QString& request);
    bool SetBoxValues(uint window, const QString& doc, const QStringList& boxes,
                      const QStringList& values);
    QString FocusedBox(uint window, const QString& doc);
    int ClearFilled(uint window, const QString& doc);
    bool ElementShown(uint window, const QString& doc, int element);
    bool SetElementValue(uint window, const QString& doc, int element, const QString& value);

    QStringList ContextMenuEntries(uint window, int x, int y);
    QStringList ToolbarButtons(uint window, QList<int>& geometry);
    QStringList HostedControls(uint window, QList<bool>& hosted, QList<int>& geometry);

private:
    using Answer = std::function<void(const QJsonObject&)>;
    // Only programs of this user may drive the user's browser; false after
    // answering anyone else with an error.
    bool callerAllowed();
    // Passes the current call on to the extension; Out are the types of the
    // method's outputs, which the answer's result must fit, in order.
    template <typename... Out> void forward(const QJsonArray& args);
    // The current call is one no desktop browser's extension can serve.
    void notSupported();
    void ask(const QString& call, const QJsonArray& args, Answer answer);
    void answerHwnd(const QDBusMessage& call, uint window, const QJsonObject& answer);
    void replyError(const QDBusMessage& call, const QJsonObject& answer);

    QDBusConnection m_bus;
    ExtensionPort& m_port;
    TriggerRunner& m_triggers;
    IWindowSystem* m_windows;
    std::int64_t m_browserPid;
    QString m_name;
    SameUserCallers m_callers;
    QHash<qint64, Answer> m_waiting;
    qint64 m_nextId = 1;
};

} // namespace pandrel
