#pragma once
#include "bridge/InterfaceDefinition.h"
#include "components/browseraccess/SameUserCallers.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>
#include <cstdint>
#include <functional>

namespace pandrel {

class ExtensionPort;
class IWindowSystem;
class ResidentRelay;
class TriggerRunner;

// Serves the browser automation interface for the windows of the browser
// that started this bridge, from the interface's one definition
// (org.pandrel.Browser.xml, read at start): each call it defines goes to the
// extension over the port under the method's own name, its arguments as JSON
// by their signatures, and the extension's answer, checked against the
// output signatures, becomes the reply. A call the extension leaves
// unanswered is dropped within the time its caller waits, with an error. Hwnd
// is answered here, from the screen's windows of the browser's process; the
// calls the desktop browsers cannot serve answer NotSupported.
//
// A walk over the windows (WindowCount, then WindowAt, Document,
// DocumentType and Hwnd of each) is what every fill starts with, and each
// call a round trip through the browser: the extension answers WindowCount
// with its window list and Document with the document's type too, and the
// walk's WindowAt, Hwnd and DocumentType are answered from those, while the
// walk lasts.
class BridgeService final : public QDBusVirtualObject {
    Q_OBJECT
public:
    // residentProgram: the resident program to start for the extension's
    // menus (the installed one when empty).
    BridgeService(QDBusConnection bus, ExtensionPort& port, TriggerRunner& triggers,
                  IWindowSystem* windows, std::int64_t browserPid, QObject* parent = nullptr,
                  QString residentProgram = {});
    ~BridgeService() override;

    // Exports the object and takes a bus name of its own under the bridges'
    // prefix; false without a bus or a readable definition.
    bool start();
    QString busName() const { return m_name; }

    // What the extension sends: answers, requests for the registered
    // entries and the resident program's menus, the user's choice of an
    // entry, a button or a menu command.
    void received(const QJsonObject& message);
    // The browser went away: every waiting caller learns it.
    void portClosed();

    // How long a call waits for the extension's answer: page calls (marked
    // long in the definition) and the others.
    void setAnswerTimes(int shortMs, int longMs);
    ResidentRelay& resident() { return *m_resident; }

    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

private:
    using Answer = std::function<void(const QJsonObject&)>;
    void forward(const QDBusMessage& call, const InterfaceDefinition::Method& method);
    void ask(const QString& call, const QJsonArray& args, int waitMs, Answer answer);
    void hwnd(const QDBusMessage& call);
    // Answers a call of the walk from what the walk's answers held; false
    // when they do not tell.
    bool answerFromWalk(const QDBusMessage& call);
    void keepForWalk(const QString& method, const QList<QVariant>& in, const QJsonArray& result);
    void answerHwnd(const QDBusMessage& call, uint window, const QJsonObject& answer);
    void replyError(const QDBusMessage& call, const QJsonObject& answer);
    void refuse(const QDBusMessage& call, const QString& error, const QString& text);

    QDBusConnection m_bus;
    ExtensionPort& m_port;
    TriggerRunner& m_triggers;
    IWindowSystem* m_windows;
    std::int64_t m_browserPid;
    QString m_name;
    std::optional<InterfaceDefinition> m_definition;
    SameUserCallers m_callers;
    QHash<qint64, Answer> m_waiting;
    qint64 m_nextId = 1;
    int m_shortMs;
    int m_longMs;
    ResidentRelay* m_resident;
    // What the current walk learnt: the window list of its WindowCount, and
    // the type of the document its last Document answered.
    struct Walk {
        QElapsedTimer age;
        std::optional<QJsonArray> windows;
        uint docWindow = 0;
        QString doc;
        QString docType;
    } m_walk;
};

} // namespace pandrel
