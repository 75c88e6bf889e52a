#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QHash>
#include <QObject>
#include <functional>

class QJsonValue;

namespace pandrel {

class BrowserApp;
class BrowserWindow;

// The automation interface on the session bus (browser/README.md). Windows are
// addressed by number, documents by the token Document gives, elements by the
// number AllItem or ActiveElement gives. Page work answers asynchronously.
class BrowserService final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.pandrel.Browser")
public:
    static const char* serviceName();
    static const char* objectPath();
    static const char* interfaceName();

    BrowserService(BrowserApp& app, QDBusConnection bus, QObject* parent = nullptr);
    // Exports the object and takes the service name; false when another
    // browser holds it.
    bool start();

public slots:
    int WindowCount(const QDBusMessage& msg);
    uint WindowAt(int index, const QDBusMessage& msg);
    uint CreateWindow(const QDBusMessage& msg);
    uint OpenWindow(const QString& address, const QDBusMessage& msg);
    void ReleaseWindow(uint window, const QDBusMessage& msg);
    uint Hwnd(uint window, const QDBusMessage& msg);
    QString Title(uint window, const QDBusMessage& msg);
    QString Address(uint window, const QDBusMessage& msg);
    bool SetToolBar(uint window, bool on, const QDBusMessage& msg);
    bool SetMenuBar(uint window, bool on, const QDBusMessage& msg);
    bool SetVisible(uint window, bool on, const QDBusMessage& msg);
    bool IsVisible(uint window, const QDBusMessage& msg);
    bool Navigate(uint window, const QString& address, const QDBusMessage& msg);

    QString Document(uint window, const QDBusMessage& msg);
    QString DocumentType(uint window, const QString& doc, const QDBusMessage& msg);
    int AllLength(uint window, const QString& doc, const QDBusMessage& msg);
    int AllItem(uint window, const QString& doc, int index, const QDBusMessage& msg);
    int ActiveElement(uint window, const QString& doc, const QDBusMessage& msg);
    bool Write(uint window, const QString& html, const QDBusMessage& msg);
    QStringList AllInfo(uint window, const QString& doc, const QDBusMessage& msg,
                        QStringList& names, QStringList& types, QList<bool>& shown);
    QStringList InnerTexts(uint window, const QString& doc, const QList<int>& indexes,
                           const QDBusMessage& msg, QList<bool>& present);
    bool SetValues(uint window, const QString& doc, const QList<int>& indexes,
                   const QStringList& values, const QDBusMessage& msg);

    QString ElementProperty(uint window, const QString& doc, int element, const QString& property,
                            const QDBusMessage& msg);
    bool ElementShown(uint window, const QString& doc, int element, const QDBusMessage& msg);
    bool SetElementValue(uint window, const QString& doc, int element, const QString& value,
                         const QDBusMessage& msg);

    // What the context menu at a point of the page would offer from the registry.
    QStringList ContextMenuEntries(uint window, int x, int y, const QDBusMessage& msg);
    // The registered toolbar buttons shown: texts, and x, y, width, height on the screen.
    QStringList ToolbarButtons(uint window, const QDBusMessage& msg, QList<int>& geometry);
    // The page's object elements: class identifiers, whether a control is hosted
    // over each, and each box's x, y, width, height in the page view.
    QStringList HostedControls(uint window, const QDBusMessage& msg, QList<bool>& hosted,
                               QList<int>& geometry);

private:
    using Convert = std::function<QList<QVariant>(const QJsonValue&)>;
    // Only programs of this user may drive the browser; false after answering
    // anyone else with an error.
    bool callerAllowed(const QDBusMessage& msg);
    BrowserWindow* windowOrError(uint window, const QDBusMessage& msg);
    void runOnPage(const QDBusMessage& msg, uint window, const QString& doc, const QString& body,
                   Convert convert, std::function<void(BrowserWindow*)> after = {});
    void sendError(const QDBusMessage& msg, const QString& error, const QString& text);

    BrowserApp& m_app;
    QDBusConnection m_bus;
    QHash<QString, bool> m_callers; // unique bus name -> allowed
};

} // namespace pandrel
