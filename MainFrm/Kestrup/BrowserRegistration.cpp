/*
 * Writes the registry entries that give Internet Explorer its extra toolbar buttons and context
 * menu items. RegisterToolbarButton draws a new identifier, claims a command number for it in
 * CmdMapping, records the identifier in the settings under "Uninstall", and then describes the
 * button in a machine-wide key named after it. RegisterContextMenuEntries creates two menu keys
 * that point to script pages in the install directory. Registry and settings may each be null, and
 * the steps that need the missing one are skipped.
 */
#include "MainFrm/Kestrup/BrowserRegistration.h"

#include "common/RegMod.h"
#include "common/SettingsStore.h"
#include "platform/ClassIds.h"

namespace pandrel {

const QString BrowserRegistration::kMenuExtFill =
    QStringLiteral(".DEFAULT\\Software\\Microsoft\\Internet Explorer\\MenuExt\\[Pandrel]填表");
const QString BrowserRegistration::kMenuExtSingle =
    QStringLiteral(".DEFAULT\\Software\\Microsoft\\Internet Explorer\\MenuExt\\[Pandrel]功能扩展");
const QString BrowserRegistration::kCmdMapping =
    QStringLiteral(".DEFAULT\\Software\\Microsoft\\Internet Explorer\\Extensions\\CmdMapping");
const QString BrowserRegistration::kExtensions =
    QStringLiteral("Software\\Microsoft\\Internet Explorer\\Extensions");

BrowserRegistration::BrowserRegistration(IRegistry* registry, ISettingsStore* settings,
                                         IdentifierSource newIdentifier)
    : m_registry(registry), m_settings(settings), m_newIdentifier(std::move(newIdentifier))
{
    // An empty source falls back to RegMod's generator; passing one lets the caller decide the
    // identifiers.
    if (!m_newIdentifier) m_newIdentifier = [] { return RegMod::createIdentifier(); };
}

void BrowserRegistration::RegisterToolbarButton(const QString& settingsKey,
                                                const QString& buttonText, const QString& menuText,
                                                const QString& icon, const QString& hotIcon,
                                                const QString& statusBar, const QString& script)
{
    const QString id = m_newIdentifier();
    if (m_registry) {
        RegMod reg(*m_registry);
        const std::optional<RegValue> next =
            reg.readValue(RegRoot::Users, kCmdMapping, QStringLiteral("NextId"));
        // NextId holds the next free command number, as a DWORD or as text. A missing value or
        // text that is no number counts as 0. With NextId at 8200, this button gets 8200 and
        // NextId becomes 8201, so the next button gets a number of its own.
        std::uint32_t nextId = 0;
        if (next) {
            bool ok = true;
            nextId = next->type == RegType::Dword ? next->dword : next->text.toUInt(&ok);
            if (!ok) nextId = 0;
        }
        // Without an identifier the value name would be the key's default
        // value, which is no command mapping at all.
        if (!id.isEmpty()) {
            reg.setUsersValue(kCmdMapping, id, QString::number(nextId), RegMod::REG_DWORD);
            reg.setUsersValue(kCmdMapping, QStringLiteral("NextId"), QString::number(nextId + 1),
                              RegMod::REG_DWORD);
        }
    }
    // Recorded even when there is no registry, and before the machine-wide key is written. Each
    // button needs its own settingsKey, or the later identifier would replace the earlier one.
    if (m_settings) m_settings->setValue(kApp, QStringLiteral("Uninstall"), settingsKey, id);
    if (!m_registry) return;

    RegMod reg(*m_registry);
    reg.createKey(RegRoot::LocalMachine, kExtensions);
    if (id.isEmpty()) return;
    const QString key = kExtensions + QLatin1Char('\\') + id;
    reg.createKey(RegRoot::LocalMachine, key);
    // CLSID is the same for every button registered here; ClsidExtension repeats the button's own
    // identifier, which also names the key.
    const std::pair<const char*, QString> values[] = {
        {"ButtonText", buttonText},
        {"CLSID", QString::fromLatin1(clsid::ScriptButton)},
        {"Default Visible", QStringLiteral("Yes")},
        {"ClsidExtension", id},
        {"HotIcon", hotIcon},
        {"Icon", icon},
        {"MenuStatusBar", statusBar},
        {"MenuText", menuText},
        {"Script", script},
    };
    for (const auto& [name, value] : values)
        reg.setMachineValue(key, QString::fromLatin1(name), value, RegMod::REG_SZ);
}

void BrowserRegistration::RegisterContextMenuEntries(const QString& installDir)
{
    if (!m_registry) return;
    RegMod reg(*m_registry);
    reg.createKey(RegRoot::Users, kMenuExtFill);
    reg.createKey(RegRoot::Users, kMenuExtSingle);
    // An empty value name addresses the key's default value, where Internet Explorer looks for the
    // page to run when the menu item is chosen.
    reg.setUsersValue(kMenuExtFill, QString(), installDir + QStringLiteral("/fillit.htt"),
                      RegMod::REG_SZ);
    reg.setUsersValue(kMenuExtFill, QStringLiteral("contexts"), QStringLiteral("243"),
                      RegMod::REG_DWORD);
    reg.setUsersValue(kMenuExtSingle, QString(), installDir + QStringLiteral("/fillsingle.htt"),
                      RegMod::REG_SZ);
}

} // namespace pandrel
