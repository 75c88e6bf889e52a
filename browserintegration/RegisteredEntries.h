#pragma once

#include <QList>
#include <QString>
#include <cstdint>
#include <optional>

namespace pandrel {

class IRegistry;

// Context bits of a context-menu entry.
enum MenuContext : std::uint32_t {
    ContextDefault = 0x1,
    ContextImage = 0x2,
    ContextControl = 0x4,
    ContextTable = 0x8,
    ContextTextSelection = 0x10,
    ContextAnchor = 0x20,
};

struct MenuExtEntry {
    QString text;                          // the key's last name
    QString script;                        // the key's default value
    std::optional<std::uint32_t> contexts; // absent: every context
    bool showsIn(std::uint32_t context) const { return !contexts || (*contexts & context) != 0; }
};

struct ToolbarButton {
    QString id; // the key's name, {...}
    QString text;
    QString icon;
    QString hotIcon;
    QString script;
    QString menuText;
    QString statusText;
};

// The registered context-menu entries and toolbar buttons as the hives hold
// them, for the bundled browser and the bridge alike; read afresh on every use
// so a new registration shows without a restart.
class RegisteredEntries final {
public:
    static QList<MenuExtEntry> menuEntries(IRegistry& registry);
    // Script buttons that are to be shown, in key order.
    static QList<ToolbarButton> toolbarButtons(IRegistry& registry);
    // Whether path is one of the registered script pages.
    static bool isRegisteredScript(IRegistry& registry, const QString& path);

    // The single context of a click: the most specific one that applies.
    static std::uint32_t contextOf(bool control, bool image, bool anchor, bool selection,
                                   bool table);
};

} // namespace pandrel
