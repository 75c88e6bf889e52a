#pragma once

#include "platform/SettingsStore.h"

#include <QString>
#include <vector>

namespace pandrel {

// The application every deliverable keeps its settings under.
inline constexpr const char* kApp = "Mervale";

// The settings store's layout: every section, key and fixed value, and the
// rule that field 15 is protected. Product code reads and writes the store
// through these helpers only, so no caller spells a name by hand.
class StoreLayout final {
public:
    static constexpr int kFieldCount = 22;
    static constexpr int kPasswordField = 15;
    static constexpr int kFirstCustomField = 16;
    // A learned tag list holds at most this many characters.
    static constexpr int kMaxLearnedListLength = 254;

    // How the whole-form fill recognises a page's fields.
    enum class Recognition { Classic, Enhanced };

    static QString app() { return QString::fromLatin1(kApp); }
    static QString webInfo() { return QStringLiteral("WebInfo"); }
    static QString flag() { return QStringLiteral("Flag"); }
    static QString mypath() { return QStringLiteral("Mypath"); }
    static QString help() { return QStringLiteral("Help"); }
    static QString tag() { return QStringLiteral("Tag"); }
    static QString regAlready() { return QStringLiteral("RegAlready"); }
    static QString uninstall() { return QStringLiteral("Uninstall"); }
    static QString key1() { return QStringLiteral("Key1"); }
    static QString key2() { return QStringLiteral("Key2"); }
    static QString options() { return QStringLiteral("Options"); }
    static QString recognitionKey() { return QStringLiteral("Recognition"); }

    // Profile slot n lives in section "WebInfo<n>".
    static QString slotSection(int slot) { return webInfo() + QString::number(slot); }
    // Field number k is key "k"; its custom label (16 ... 22) is "difik".
    static QString fieldKey(int field) { return QString::number(field); }
    static QString customLabelKey(int field)
    {
        return QStringLiteral("difi") + QString::number(field);
    }
    static bool isProtected(int field) { return field == kPasswordField; }

    // "Flag" as stored; each reader parses it by its own rule.
    static QString flagText(ISettingsStore& store);
    static bool setFlag(ISettingsStore& store, int slot);
    static QString installDir(ISettingsStore& store);
    static bool setInstallDir(ISettingsStore& store, const QString& dir);
    // The editor page records that it was opened once.
    static bool markHelpShown(ISettingsStore& store);

    // A profile value: field 15 through the protection, every other field plain.
    static QString fieldValue(ISettingsStore& store, int slot, int field);
    static QString customLabel(ISettingsStore& store, int slot, int field);
    // A slot holds a profile when its name (field 1) is not empty.
    static bool hasProfile(ISettingsStore& store, int slot);
    // The batch steps that write a profile value the same way, and a label.
    static StoreOp writeField(int slot, int field, const QString& value);
    static StoreOp writeCustomLabel(int slot, int field, const QString& label);
    static StoreOp deleteProfile(int slot);
    // Slots holding a profile, counted from 1 up to the first empty name;
    // limit > 0 stops there.
    static int profileCount(ISettingsStore& store, int limit = 0);

    // The learned tag list of field k, and the step that writes it.
    static QString learnedList(ISettingsStore& store, int field);
    static StoreOp writeLearnedList(int field, const QString& list);
    // All 22 lists back to the empty list "|".
    static std::vector<StoreOp> resetLearnedLists();

    // The first-run marker.
    static bool isSetUp(ISettingsStore& store);
    static bool markSetUp(ISettingsStore& store);

    // Enhanced unless the store holds "classic" (in any case), so a
    // missing or damaged value keeps the better mode.
    static Recognition recognition(ISettingsStore& store);
    static bool setRecognition(ISettingsStore& store, Recognition mode);

    // The identifier of a toolbar button under "Uninstall" (key "Key1" or "Key2").
    static QString buttonIdentifier(ISettingsStore& store, const QString& key);
    static bool setButtonIdentifier(ISettingsStore& store, const QString& key, const QString& id);

    // Every step in one transaction, in the product's application.
    static bool apply(ISettingsStore& store, const std::vector<StoreOp>& ops);
    // The uninstaller's deletion of the whole store.
    static bool deleteAll(ISettingsStore& store);
};

} // namespace pandrel
