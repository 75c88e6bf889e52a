#pragma once

#include "components/browseraccess/SameUserCallers.h"
#include "platform/BrowserAccess.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusError>
#include <QJsonObject>
#include <QObject>
#include <QString>

class QAction;
class QMenu;

namespace pandrel {

class FrmKestrupMain;

// The resident program's menus and commands on the session bus
// (org.pandrel.Kestrup.xml, through the adaptor generated from it): each menu
// as the resident window would pop it, refreshed as its popup path refreshes
// it, and each command run against the browser window the caller names, so a
// browser that shows the menus itself (on Wayland, where the resident
// program cannot take the keyboard) gets the fill in exactly its tab.
class ResidentService final : public QObject, protected QDBusContext {
    Q_OBJECT
public:
    ResidentService(FrmKestrupMain& window, IBrowserAccess* browsers, QDBusConnection bus,
                    QObject* parent = nullptr);

    // Exports the object and takes the resident program's bus name.
    bool start();

    // The interface's methods, called by the adaptor inside a bus call.
    QString ProfileMenu();
    QString FieldMenu();
    QString SiteMenu();
    bool Choose(const QString& command, int index, const QString& service, uint window);

    // A menu as it shows now, in the interface's JSON form.
    QJsonObject menuJson(const QMenu& menu) const;

private:
    struct Entry {
        QString command;
        int index = 0;
    };
    Entry commandOf(const QAction* action) const;
    // Only programs of this user may read the profiles' names or fill.
    bool callerAllowed();
    // Answers the current bus call with an error; a direct call just fails.
    bool refuse(QDBusError::ErrorType type, const QString& text);
    bool refuse(const QString& name, const QString& text);
    // The command is one of the menus', and its entry is one the menu shows.
    bool shown(const QString& command, int index) const;
    void run(const QString& command, int index, std::optional<BrowserTarget> target);

    FrmKestrupMain& m_window;
    IBrowserAccess* m_browsers;
    QDBusConnection m_bus;
    SameUserCallers m_callers;
};

} // namespace pandrel
