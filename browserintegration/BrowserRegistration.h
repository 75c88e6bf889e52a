#pragma once

#include <QString>
#include <functional>

namespace pandrel {

class IRegistry;
class ISettingsStore;

// Writes the browser integration (the two context-menu entries and the
// toolbar buttons, whose identifiers go to the store) and removes it again.
// Every failure is passed over silently.
class BrowserRegistration final {
public:
    using IdentifierSource = std::function<QString()>;

    // newIdentifier defaults to the platform's identifier generator.
    BrowserRegistration(IRegistry* registry, ISettingsStore* settings,
                        IdentifierSource newIdentifier = {});

    void RegisterToolbarButton(const QString& settingsKey, const QString& buttonText,
                               const QString& menuText, const QString& icon, const QString& hotIcon,
                               const QString& statusBar, const QString& script);
    void RegisterContextMenuEntries(const QString& installDir);

    // The uninstaller's part: the two entries, and the buttons whose
    // identifiers the store recorded (before the store itself goes).
    void UnregisterContextMenuEntries();
    void UnregisterToolbarButtons();

private:
    IRegistry* m_registry;
    ISettingsStore* m_settings;
    IdentifierSource m_newIdentifier;
};

} // namespace pandrel
