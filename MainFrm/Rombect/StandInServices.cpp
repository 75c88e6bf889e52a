// The uninstaller's stand-ins while the shared services factory is not in
// the tree: the store, the hives, message boxes and the shell are all it uses.
#include "common/SqliteSettingsStore.h"
#include "platform/Paths.h"
#include "platform/qt/QtMessageBoxes.h"
#include "platform/services/RealServices.h"
#include "platform/shell/PosixShell.h"
#include "platform/sodium/SodiumDataProtection.h"
#include "platform/sqlite/SqliteRegistry.h"

namespace pandrel {

namespace {
class StandInServices final : public RealServices {
public:
    StandInServices()
        : m_protection(Paths::protectionKeyFile()),
          m_settings(Paths::settingsStoreFile(), m_protection),
          m_registry(Paths::userHiveFile(), Paths::machineHiveFile())
    {
        m_services.settings = &m_settings;
        m_services.registry = &m_registry;
        m_services.shell = &m_shell;
        m_services.messages = &m_messages;
    }
    const Services& services() const override { return m_services; }

private:
    SodiumDataProtection m_protection;
    SqliteSettingsStore m_settings;
    SqliteRegistry m_registry;
    PosixShell m_shell;
    QtMessageBoxes m_messages;
    Services m_services;
};
} // namespace

std::unique_ptr<RealServices> makeRealServices()
{
    return std::make_unique<StandInServices>();
}

} // namespace pandrel
