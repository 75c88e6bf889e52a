/*
 * Registers toolbar buttons and context-menu entries in the registry and deletes them again. A
 * button gets a new identifier, which names its command mapping, its key in a hive and its record
 * in the settings store. UnregisterToolbarButtons works from that record alone, so the store must
 * still hold it when the buttons are removed. The context-menu entries have fixed key names and
 * need no record. Values are written through RegMod, while removal calls the registry interface
 * directly.
 */
#include "browserintegration/BrowserRegistration.h"

#include "browserintegration/BrowserKeys.h"
#include "common/RegMod.h"
#include "common/StoreLayout.h"
#include "platform/ClassIds.h"

#include <QRegularExpression>

namespace pandrel {
namespace {

// Registration only ever stores identifiers of this form; anything else in
// the store (a stray backslash, say) must not widen what gets deleted.
bool isIdentifier(const QString& text)
{
    static const QRegularExpression form(QStringLiteral(
        "^\\{[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\\}$"));
    return form.match(text).hasMatch();
}

} // namespace

BrowserRegistration::BrowserRegistration(IRegistry* registry, ISettingsStore* settings,
                                         IdentifierSource newIdentifier)
    : m_registry(registry), m_settings(settings), m_newIdentifier(std::move(newIdentifier))
{
    // Calling an empty std::function throws, so a caller that passes none gets the default
    // generator here.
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
        const QString cmdMapping = BrowserKeys::cmdMapping();
        const std::optional<RegValue> next =
            reg.readValue(RegRoot::Users, cmdMapping, BrowserKeys::nextId());
        std::uint32_t nextId = 0;
        if (next) {
            bool ok = true;
            // A missing or unparsable counter starts at 0. A dword is taken as it is and leaves ok
            // true, while text must parse as an unsigned decimal number.
            nextId = next->type == RegType::Dword ? next->dword : next->text.toUInt(&ok);
            if (!ok) nextId = 0;
        }
        // Without an identifier the value name would be the key's default
        // value, which is no command mapping at all.
        if (!id.isEmpty()) {
            // With a stored counter of 7 the button maps to 7 and the counter becomes 8. RegMod
            // takes the number as decimal text and converts it.
            reg.setUsersValue(cmdMapping, id, QString::number(nextId), RegMod::REG_DWORD);
            reg.setUsersValue(cmdMapping, BrowserKeys::nextId(), QString::number(nextId + 1),
                              RegMod::REG_DWORD);
        }
    }
    // The record does not depend on the registry, and it does not say which hive received the
    // button.
    if (m_settings) StoreLayout::setButtonIdentifier(*m_settings, settingsKey, id);
    if (!m_registry) return;

    RegMod reg(*m_registry);
    reg.createKey(RegRoot::LocalMachine, BrowserKeys::extensions());
    if (id.isEmpty()) return;
    // The script comes last, so a write that stops early leaves a new key without one, and
    // RegisteredEntries skips such a key.
    const std::pair<QString, QString> values[] = {
        {BrowserKeys::buttonText(), buttonText},
        {BrowserKeys::clsid(), QString::fromLatin1(clsid::ScriptButton)},
        {BrowserKeys::defaultVisible(), QStringLiteral("Yes")},
        {BrowserKeys::clsidExtension(), id},
        {BrowserKeys::hotIcon(), hotIcon},
        {BrowserKeys::icon(), icon},
        {BrowserKeys::menuStatusBar(), statusBar},
        {BrowserKeys::menuText(), menuText},
        {BrowserKeys::script(), script},
    };
    // Only whoever installed the machine hive may write it; everyone else gets
    // the button in their own hive, which the browser reads after the machine's.
    auto write = [&](RegRoot root, const QString& key) {
        // The key has to exist first, because RegMod answers NotFound for a value under a missing
        // key.
        if (reg.createKey(root, key) != RegStatus::Ok) return false;
        for (const auto& [name, value] : values) {
            const RegStatus written = root == RegRoot::LocalMachine
                                          ? reg.setMachineValue(key, name, value, RegMod::REG_SZ)
                                          : reg.setUsersValue(key, name, value, RegMod::REG_SZ);
            if (written != RegStatus::Ok) return false;
        }
        return true;
    };
    // One failed step in the machine hive is enough to write the whole button again under the
    // user's hive.
    if (!write(RegRoot::LocalMachine, BrowserKeys::extension(id)))
        write(RegRoot::Users, BrowserKeys::userExtension(id));
}

void BrowserRegistration::RegisterContextMenuEntries(const QString& installDir)
{
    if (!m_registry) return;
    RegMod reg(*m_registry);
    const QString fill = BrowserKeys::menuExtEntry(BrowserKeys::fillEntry());
    const QString single = BrowserKeys::menuExtEntry(BrowserKeys::singleEntry());
    // Both keys are created before their values, since RegMod does not create a key when it sets a
    // value.
    reg.createKey(RegRoot::Users, fill);
    reg.createKey(RegRoot::Users, single);
    reg.setUsersValue(fill, QString(), installDir + QStringLiteral("/fillit.htt"), RegMod::REG_SZ);
    // Of the MenuContext bits, 243 (0xF3) holds default, image, text selection and anchor, but
    // neither control (0x4) nor table (0x8). The single entry gets no such value and so shows in
    // every context.
    reg.setUsersValue(fill, BrowserKeys::contexts(), QStringLiteral("243"), RegMod::REG_DWORD);
    reg.setUsersValue(single, QString(), installDir + QStringLiteral("/fillsingle.htt"),
                      RegMod::REG_SZ);
}

void BrowserRegistration::UnregisterContextMenuEntries()
{
    if (!m_registry) return;
    m_registry->deleteKey(RegRoot::Users, BrowserKeys::menuExtEntry(BrowserKeys::fillEntry()));
    m_registry->deleteKey(RegRoot::Users, BrowserKeys::menuExtEntry(BrowserKeys::singleEntry()));
}

void BrowserRegistration::UnregisterToolbarButtons()
{
    if (!m_registry || !m_settings) return;
    for (const QString& settingsKey : {StoreLayout::key1(), StoreLayout::key2()}) {
        const QString id = StoreLayout::buttonIdentifier(*m_settings, settingsKey);
        if (!isIdentifier(id)) continue;
        // The counter stays as it is, so the numbers of removed buttons are not handed out again.
        // Both hives are tried because registration may have fallen back to the user's, possibly
        // after creating part of the machine's key.
        m_registry->deleteValue(RegRoot::Users, BrowserKeys::cmdMapping(), id);
        m_registry->deleteKey(RegRoot::LocalMachine, BrowserKeys::extension(id));
        m_registry->deleteKey(RegRoot::Users, BrowserKeys::userExtension(id));
    }
}

} // namespace pandrel
