#pragma once

#include "common/StoreLayout.h"

#include <QLoggingCategory>
#include <QString>
#include <array>

namespace pandrel {

// The single-field filler's log, its learning included.
Q_DECLARE_LOGGING_CATEGORY(lcFieldFill)

class ISettingsStore;
class IMessageBoxes;

// The learned tag lists while a name is being learned: read from the store at
// the start of each step and written back at its end, never kept between calls.
class TagMod final {
public:
    static constexpr int kMaxListLength = StoreLayout::kMaxLearnedListLength;

    TagMod(ISettingsStore* store, IMessageBoxes* messages);

    // Moves name to the end of field k's list, out of every other list.
    void LearnTag(const QString& name, short k);
    void LoadTags();
    // All 22 lists in one transaction.
    bool SaveTags();
    static QString RemoveTag(const QString& list, const QString& name);

    // Index 1 … 22 by field number; index 0 is unused.
    std::array<QString, StoreLayout::kFieldCount + 1> Tags;

private:
    ISettingsStore* m_store;
    IMessageBoxes* m_messages;
};

} // namespace pandrel
