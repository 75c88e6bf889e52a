// Stand-ins for the program until the shared services factory is in the tree.
#include "common/SqliteSettingsStore.h"
#include "platform/Paths.h"
#include "platform/qt/QtMessageBoxes.h"
#include "platform/runtime/DlComponentRuntime.h"
#include "platform/services/RealServices.h"
#include "platform/shell/PosixShell.h"
#include "platform/sodium/SodiumDataProtection.h"
#include "platform/sqlite/SqliteRegistry.h"

namespace pandrel {

namespace {
// Owns one instance of each service and hands out a table of pointers to them, so those pointers
// are good only while this object lives.
class TemporaryServices final : public RealServices {
public:
    TemporaryServices()
        : m_protection(Paths::protectionKeyFile()),
          m_settings(Paths::settingsStoreFile(), m_protection),
          m_registry(Paths::userHiveFile(), Paths::machineHiveFile()), m_runtime(m_registry)
    {
        m_services.settings = &m_settings;
        m_services.registry = &m_registry;
        m_services.shell = &m_shell;
        m_services.messages = &m_messages;
        m_services.runtime = &m_runtime;
        // Called once the pointers above are set, so the runtime is given a filled table.
        m_runtime.setServices(m_services);
    }
    const Services& services() const override { return m_services; }

private:
    // Declaration order matters: the settings store is built with the protection and the runtime
    // with the registry, so each must follow what it uses. Destruction runs in reverse.
    SodiumDataProtection m_protection;
    SqliteSettingsStore m_settings;
    SqliteRegistry m_registry;
    DlComponentRuntime m_runtime;
    PosixShell m_shell;
    QtMessageBoxes m_messages;
    Services m_services;
};
} // namespace

// The caller owns the result and must keep it longer than anything using its services().
std::unique_ptr<RealServices> makeRealServices()
{
    return std::make_unique<TemporaryServices>();
}

} // namespace pandrel
