/*
 * Builds the platform's services as members of one object and hands them out as a table of plain
 * pointers. The constructor creates the stores and the runtime, fills the table, then gives it to
 * the runtime. Window and keyboard calls pass through wrappers that create the real object on
 * first use. The table owns nothing, so its pointers hold only while the RealServices object
 * lives.
 */
#include "services/RealServices.h"

#include "common/SqliteSettingsStore.h"
#include "platform/Paths.h"
#include "platform/qt/QtMessageBoxes.h"
#include "platform/runtime/DlComponentRuntime.h"
#include "platform/shell/PosixShell.h"
#include "platform/sodium/SodiumDataProtection.h"
#include "platform/sqlite/SqliteRegistry.h"
#include "platform/x11/X11WindowSystem.h"
#include "platform/x11/XTestKeyboard.h"

#include <QtGlobal>
#include <mutex>

namespace pandrel {
namespace {

// The window system and the keyboard open their display connections at the
// first call, so a process that never walks windows or types keys (the
// browser until a trigger fires) opens none. Every call of IWindowSystem is
// forwarded: one added there must be forwarded here too.
class LazyWindowSystem final : public IWindowSystem {
public:
    std::vector<WindowId> topLevelWindows() override { return real().topLevelWindows(); }
    QString windowTitle(WindowId window) override { return real().windowTitle(window); }
    WindowId findWindow(const QString& title) override { return real().findWindow(title); }
    bool isMinimised(WindowId window) override { return real().isMinimised(window); }
    void restore(WindowId window) override { real().restore(window); }
    void raiseAndActivate(WindowId window) override { real().raiseAndActivate(window); }
    void setTopmost(WindowId window) override { real().setTopmost(window); }
    WindowId activeWindow() override { return real().activeWindow(); }
    void returnFocusToManaged() override { real().returnFocusToManaged(); }
    std::int64_t processId(WindowId window) override { return real().processId(window); }

private:
    X11WindowSystem& real()
    {
        // Threads that arrive together wait here until one has built the object. If the
        // constructor throws, the flag stays unset and the next call tries again. Only creation is
        // guarded, not the forwarded calls.
        std::call_once(m_opened, [this] { m_real = std::make_unique<X11WindowSystem>(); });
        return *m_real;
    }

    std::once_flag m_opened;
    std::unique_ptr<X11WindowSystem> m_real;
};

class LazyKeyboard final : public IKeyboard {
public:
    explicit LazyKeyboard(IWindowSystem& windows) : m_windows(windows) {}

    bool typeText(const QString& text, WindowId target) override
    {
        std::call_once(m_opened, [this] { m_real = std::make_unique<XTestKeyboard>(m_windows); });
        return m_real->typeText(text, target);
    }

private:
    // Borrowed, so the window system must outlive this keyboard.
    IWindowSystem& m_windows;
    std::once_flag m_opened;
    std::unique_ptr<XTestKeyboard> m_real;
};

class RealServicesImpl final : public RealServices {
public:
    explicit RealServicesImpl(std::unique_ptr<IBrowserAccess> browser)
        : m_protection(Paths::protectionKeyFile()),
          m_settings(Paths::settingsStoreFile(), m_protection),
          m_registry(Paths::userHiveFile(), Paths::machineHiveFile()), m_runtime(m_registry),
          m_browser(std::move(browser))
    {
        // Without a display there are no windows to walk and no keys to type.
        if (!qEnvironmentVariableIsEmpty("DISPLAY")) {
            // When DISPLAY is unset or empty both pointers stay null, and so do services().windows
            // and services().keyboard; users of the table must check them.
            m_windows = std::make_unique<LazyWindowSystem>();
            m_keyboard = std::make_unique<LazyKeyboard>(*m_windows);
        }
        m_services.settings = &m_settings;
        m_services.registry = &m_registry;
        m_services.windows = m_windows.get();
        m_services.keyboard = m_keyboard.get();
        m_services.shell = &m_shell;
        m_services.messages = &m_messages;
        // A null browser given to the constructor shows up here as a null entry.
        m_services.browser = m_browser.get();
        m_services.runtime = &m_runtime;
        // Comes last, so the runtime is handed a table whose entries, its own among them, are
        // already filled in.
        m_runtime.setServices(m_services);
    }

    const Services& services() const override { return m_services; }

private:
    // Declaration order is construction order, whatever the initialiser list says: m_settings
    // takes m_protection and m_runtime takes m_registry, so each must follow what it uses.
    // Destruction runs backwards, so m_keyboard goes before the m_windows it refers to.
    SodiumDataProtection m_protection;
    SqliteSettingsStore m_settings;
    SqliteRegistry m_registry;
    DlComponentRuntime m_runtime;
    std::unique_ptr<LazyWindowSystem> m_windows;
    std::unique_ptr<LazyKeyboard> m_keyboard;
    PosixShell m_shell;
    QtMessageBoxes m_messages;
    std::unique_ptr<IBrowserAccess> m_browser;
    Services m_services;
};

} // namespace

std::unique_ptr<RealServices> makeRealServices(std::unique_ptr<IBrowserAccess> browser)
{
    return std::make_unique<RealServicesImpl>(std::move(browser));
}

} // namespace pandrel
