#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace pandrel {

class IComponentRuntime;
class IRegistry;
class ISettingsStore;

// The registered context-menu entries and toolbar buttons, for the extension
// to show as its own, and what choosing one does: its script page runs
// through the same reader as in the bundled browser (ScriptPage), so the
// resident program pops the same menu.
class TriggerRunner final {
public:
    TriggerRunner(IRegistry* registry, IComponentRuntime* runtime, ISettingsStore* settings,
                  QString installDir);

    // {"entries": [{"text", "contexts"?, "menu"?}], "buttons": [{"id", "text", "icon"?,
    // "menu"?}]}, read afresh; menu says which of the resident program's
    // menus the entry's script page pops: "profile", "field" or "options".
    QJsonObject menus() const;

    // Each returns the ProgIDs whose objects were created; empty when the
    // entry, button or script page is not registered.
    QStringList runEntry(const QString& text);
    QStringList runButton(const QString& id);
    // The shortcut: what the fill button (the one registration recorded first) does.
    QStringList runFill();

private:
    QStringList runScript(const QString& path);
    // The menu a script page's trigger object pops; empty for any other page.
    QString menuOf(const QString& script) const;
    // The identifiers registration recorded, in the order it made the buttons.
    QStringList registeredButtons() const;

    IRegistry* m_registry;
    IComponentRuntime* m_runtime;
    ISettingsStore* m_settings;
    QString m_installDir;
};

} // namespace pandrel
