/*
 * Builds the concrete platform services and owns them in a single object. Its constructor opens
 * them in dependency order, collects their addresses in one Services table and gives that table to
 * the component runtime. Callers see only the table, whose pointers are valid as long as the
 * owning object lives.
 */
#include "platform/services/RealServices.h"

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

namespace pandrel {
namespace {

class RealServicesImpl final : public RealServices {
public:
    // Members are initialised in the order they are declared: the protection before the settings
    // store that uses it, and the registry before the runtime that refers to it. Reordering the
    // declarations would pass on objects not yet constructed.
    explicit RealServicesImpl(std::unique_ptr<IBrowserAccess> browser)
        : m_protection(Paths::protectionKeyFile()),
          m_settings(Paths::settingsStoreFile(), m_protection),
          m_registry(Paths::userHiveFile(), Paths::machineHiveFile()), m_runtime(m_registry),
          m_browser(std::move(browser))
    {
        // Without a display there are no windows to walk and no keys to type.
        if (!qEnvironmentVariableIsEmpty("DISPLAY")) {
            m_windows = std::make_unique<X11WindowSystem>();
            m_keyboard = std::make_unique<XTestKeyboard>(*m_windows);
        }
        m_services.settings = &m_settings;
        m_services.registry = &m_registry;
        // Null when no display is set, and so is the keyboard below; users of the table have to
        // check both.
        m_services.windows = m_windows.get();
        m_services.keyboard = m_keyboard.get();
        m_services.shell = &m_shell;
        m_services.messages = &m_messages;
        m_services.browser = m_browser.get();
        m_services.runtime = &m_runtime;
        // Comes last because the runtime copies the table; a pointer filled in afterwards would
        // not reach the objects it creates.
        m_runtime.setServices(m_services);
    }

    const Services& services() const override { return m_services; }

private:
    SodiumDataProtection m_protection;
    SqliteSettingsStore m_settings;
    SqliteRegistry m_registry;
    DlComponentRuntime m_runtime;
    std::unique_ptr<X11WindowSystem> m_windows;
    // Declared after the window system it was built on, so it is destroyed first.
    std::unique_ptr<XTestKeyboard> m_keyboard;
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
