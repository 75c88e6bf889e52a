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

    // {"entries": [{"text", "contexts"?}], "buttons": [{"id", "text", "icon"?}]}, read afresh.
    QJsonObject menus() const;

    // Each returns the ProgIDs whose objects were created; empty when the
    // entry, button or script page is not registered.
    QStringList runEntry(const QString& text);
    QStringList runButton(const QString& id);
    // The shortcut: what the fill button (the one registration recorded first) does.
    QStringList runFill();

private:
    QStringList runScript(const QString& path);
    // The identifiers registration recorded, in the order it made the buttons.
    QStringList registeredButtons() const;

    IRegistry* m_registry;
    IComponentRuntime* m_runtime;
    ISettingsStore* m_settings;
    QString m_installDir;
};

} // namespace pandrel
