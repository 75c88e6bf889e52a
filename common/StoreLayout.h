#pragma once

#include "common/SettingsStore.h"

#include <QString>

namespace pandrel {

// The settings store's section and key names, typed, so no caller spells
// them by hand.
class StoreLayout final {
public:
    static constexpr int kFieldCount = 22;
    static constexpr int kPasswordField = 15;
    static constexpr int kFirstCustomField = 16;

    static QString webInfo() { return QStringLiteral("WebInfo"); }
    static QString flag() { return QStringLiteral("Flag"); }
    static QString mypath() { return QStringLiteral("Mypath"); }
    static QString help() { return QStringLiteral("Help"); }
    static QString tag() { return QStringLiteral("Tag"); }
    static QString regAlready() { return QStringLiteral("RegAlready"); }
    static QString uninstall() { return QStringLiteral("Uninstall"); }
    static QString key1() { return QStringLiteral("Key1"); }
    static QString key2() { return QStringLiteral("Key2"); }

    // Profile slot n lives in section "WebInfo<n>".
    static QString slotSection(int slot) { return webInfo() + QString::number(slot); }
    // Field number k is key "k"; its custom label (16 ... 22) is "difik".
    static QString fieldKey(int field) { return QString::number(field); }
    static QString customLabelKey(int field)
    {
        return QStringLiteral("difi") + QString::number(field);
    }

    // A profile value: field 15 through the protection, every other field plain.
    static QString fieldValue(ISettingsStore& store, int slot, int field);
    // The batch step that writes a profile value the same way.
    static StoreOp writeField(int slot, int field, const QString& value);
    // Slots holding a profile, counted from 1 up to the first empty name;
    // limit > 0 stops there.
    static int profileCount(ISettingsStore& store, int limit = 0);
};

} // namespace pandrel
