#pragma once

#include <QMenu>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace pandrel {

// On a Wayland desktop the resident program can neither take the keyboard
// nor find the browser's windows, so a toolbar button or context-menu entry
// whose script page would type a trigger shows the resident program's menu
// in the browser's own window instead, fetched over the resident program's
// menu interface, and the choice names the window it came from. On X11 the
// script page runs as it always did.
class ResidentMenu final : public QObject {
    Q_OBJECT
public:
    enum class Kind { None, Profiles, Fields, Sites };

    // Which menu a script page's trigger pops up: KEY1pop the profiles,
    // popit the fields, KEY2pop the options with the site list.
    static Kind kindOf(const QStringList& progIds);
    // A Wayland session, or PANDREL_BROWSER_MENUS=own (the same path on X11).
    static bool wanted();

    ResidentMenu(QString installDir, QObject* parent = nullptr);

    // Shows the menu at globalPos over owner for the window with that serial
    // in this browser's interface; starts the resident program when it is
    // not on the bus. Returns at once.
    void show(Kind kind, uint window, QWidget* owner, const QPoint& globalPos);

    // The menu on show (test hook), null when none is open.
    QMenu* openMenu() const { return m_open; }

signals:
    // A choice was handed to the resident program (test hook).
    void chosen(const QString& command, int index, uint window);
    // No menu came: the resident program did not answer (test hook).
    void failed(const QString& why);

private:
    void whenResidentRuns(const std::function<void(bool)>& then);
    void fetch(Kind kind, uint window, QWidget* owner, const QPoint& globalPos);
    void present(const QString& json, uint window, QWidget* owner, const QPoint& globalPos);
    void showInside(QMenu* menu, QWidget* top, const QPoint& globalPos);

    QString m_installDir;
    QPointer<QMenu> m_open;
};

} // namespace pandrel
