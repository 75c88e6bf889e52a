#pragma once

#include <QList>
#include <QLoggingCategory>
#include <QObject>
#include <QPoint>
#include <QString>

class QWebEngineProfile;

namespace pandrel {

Q_DECLARE_LOGGING_CATEGORY(lcBrowser)

class BrowserWindow;
class IComponentRuntime;
class IRegistry;
class LocalSchemeHandler;
class ResidentMenu;
class ScriptPageRunner;

// The browser process: its windows, the engine profile they share, and the
// platform services behind integration, script pages and controls.
class BrowserApp final : public QObject {
    Q_OBJECT
public:
    // registry and runtime may be null (no integration, no objects).
    BrowserApp(IRegistry* registry, IComponentRuntime* runtime, QString installDir,
               QObject* parent = nullptr);
    ~BrowserApp() override;

    // A new window for automation: no page yet, not shown.
    BrowserWindow* createWindow();
    // A new window for the user, shown, loading address (nothing when empty).
    BrowserWindow* openWindow(const QString& address);
    // Open windows in the order they were made.
    QList<BrowserWindow*> windows() const;
    BrowserWindow* window(uint serial) const;

    // The engine in the program's language, Chinese, for its own texts (the
    // page's context menu, its messages) and the pages' language, and its
    // diagnostics out of the terminal unless the user asked for them. Before
    // the engine starts; the first BrowserApp does it.
    static void prepareEngine();

    // Runs a registered script page; from the window whose button or menu
    // entry chose it, at: where a menu it brings shows (on a Wayland desktop
    // a trigger's page shows the resident program's menu there instead).
    // Whether the script page at path pops the profile menu (the fill
    // button's) and this browser shows that menu itself.
    bool showsProfileMenu(const QString& path) const;
    bool runScriptPage(const QString& path, BrowserWindow* from = nullptr,
                       const QPoint& at = QPoint());
    ResidentMenu* residentMenu() const { return m_menus; }

    QWebEngineProfile* profile() const { return m_profile; }
    IRegistry* registry() const { return m_registry; }
    IComponentRuntime* runtime() const { return m_runtime; }
    QString installDir() const { return m_installDir; }
    ScriptPageRunner* scriptPages() const { return m_scripts; }

signals:
    void windowOpened();
    void lastWindowClosed();

private:
    BrowserWindow* makeWindow();

    IRegistry* m_registry;
    IComponentRuntime* m_runtime;
    QString m_installDir;
    QWebEngineProfile* m_profile = nullptr;
    LocalSchemeHandler* m_scheme = nullptr;
    ScriptPageRunner* m_scripts = nullptr;
    ResidentMenu* m_menus = nullptr;
    // A closing window is known by its QObject identity only: by the time it
    // reports itself destroyed it is no BrowserWindow any more.
    struct Open {
        QObject* key;
        uint serial;
        BrowserWindow* window;
    };
    QList<Open> m_windows;
    uint m_nextSerial = 1;
};

} // namespace pandrel
