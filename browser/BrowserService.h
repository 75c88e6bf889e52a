#pragma once
#include "components/browseraccess/SameUserCallers.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QHash>
#include <QJsonValue>
#include <QObject>
#include <QStringList>
#include <functional>

class QJsonValue;

namespace pandrel {

class BrowserApp;
class BrowserWindow;

// The automation interface on the session bus (org.pandrel.Browser.xml),
// served through the adaptor generated from it. Windows are addressed by
// number, documents by the token Document gives, elements by the number
// AllItem or ActiveElement gives. Page work answers later: those calls take
// their message and reply when the page has answered.
class BrowserService final : public QObject, protected QDBusContext {
    Q_OBJECT
public:
    BrowserService(BrowserApp& app, QDBusConnection bus, QObject* parent = nullptr);
    // Exports the object and takes the service name; false when another
    // browser holds it.
    bool start();

    // The interface's methods, called by the adaptor inside a bus call.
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
    bool ElementShown(uint window, const QString& doc, int element);
    bool SetElementValue(uint window, const QString& doc, int element, const QString& value);
    QString FillClassic(uint window, const QString& doc, const QString& request);
    QString Recognize(uint window, const QString& doc, const QString& request);
    bool SetBoxValues(uint window, const QString& doc, const QStringList& boxes,
                      const QStringList& values);
    QString FocusedBox(uint window, const QString& doc);
    int ClearFilled(uint window, const QString& doc);

    // What the context menu at a point of the page would offer from the registry.
    QStringList ContextMenuEntries(uint window, int x, int y);
    // The registered toolbar buttons shown: texts, and x, y, width, height on the screen.
    QStringList ToolbarButtons(uint window, QList<int>& geometry);
    // The page's object elements: class identifiers, whether a control is hosted
    // over each, and each box's x, y, width, height in the page view.
    QStringList HostedControls(uint window, QList<bool>& hosted, QList<int>& geometry);

private:
    using Convert = std::function<QList<QVariant>(const QJsonValue&)>;
    // Only programs of this user may drive the browser; false after answering
    // anyone else with an error.
    bool callerAllowed();
    BrowserWindow* windowOrError(uint window);
    void runOnPage(uint window, const QString& doc, const QString& body, Convert convert,
                   std::function<void(BrowserWindow*)> after = {});
    using Merge = std::function<QList<QVariant>(const QJsonValue&, const QList<QJsonValue>&)>;
    void runWithFrames(uint window, const QString& doc, const QString& body, Merge merge);

    BrowserApp& m_app;
    QDBusConnection m_bus;
    SameUserCallers m_callers;
};

} // namespace pandrel
