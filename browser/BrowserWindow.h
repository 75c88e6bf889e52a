#pragma once

#include "browserintegration/RegisteredEntries.h"

#include <QMainWindow>
#include <QWebEnginePage>
#include <functional>
#include <optional>

class QLineEdit;
class QToolBar;
class QMenu;

namespace pandrel {

class BrowserApp;
class BrowserPage;
class BrowserView;
class ControlHost;

// One top-level browser window: menu bar, toolbar with the registered
// buttons, and the page.
class BrowserWindow final : public QMainWindow {
    Q_OBJECT
public:
    BrowserWindow(BrowserApp& app, uint serial);
    ~BrowserWindow() override;

    uint serial() const { return m_serial; }
    BrowserPage* page() const { return m_page; }
    ControlHost* controls() const { return m_controls; }
    void navigate(const QString& address);
    void setToolBarShown(bool on);
    void setMenuBarShown(bool on);
    // After an automation write: the written document may host controls.
    void documentWritten();
    // Registered context-menu entries for a click at pos in the view.
    void contextEntries(const QPoint& pos, std::function<void(QList<MenuExtEntry>)> done);
    // The registered toolbar buttons as shown: text and place on the screen.
    QList<QPair<QString, QRect>> toolbarButtons() const;

    // False from the moment the page's process ends until a load starts
    // again (a reload or a new address brings a new process).
    bool pageProcessRunning() const { return !m_pageProcessGone; }

    static QString titleSuffix();
    // Where a window of this size goes in area so that its frame lies wholly
    // inside: at the frame position asked for (cascading) when that fits, at
    // the area's corner when it does not, centred when none is asked for;
    // shrunk when the area is smaller. The result is the inside of the frame.
    static QRect placement(QSize wanted, QMargins frame, QRect area,
                           std::optional<QPoint> frameTopLeft);

signals:
    // The page's process ended: whatever it was asked and has not answered
    // will never be answered.
    void pageProcessEnded();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QAction* pageCommand(QWebEnginePage::WebAction which, const QString& text);
    void placeOnScreen();
    void updateTitle();
    void reloadRegisteredButtons();
    void showContextMenu(const QPoint& pos, const QPoint& globalPos);
    void fillToolsMenu();
    // Where a menu of the registered button that runs script opens.
    QPoint underButton(const QString& script) const;

    BrowserApp& m_app;
    uint m_serial;
    BrowserView* m_view = nullptr;
    BrowserPage* m_page = nullptr;
    ControlHost* m_controls = nullptr;
    QToolBar* m_toolBar = nullptr;
    QLineEdit* m_address = nullptr;
    QMenu* m_toolsMenu = nullptr;
    QList<QAction*> m_buttons;
    bool m_closing = false;
    bool m_pageProcessGone = false;
    bool m_placed = false;
};

} // namespace pandrel
