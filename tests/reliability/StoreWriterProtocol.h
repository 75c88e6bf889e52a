#pragma once

#include "platform/SettingsStore.h"

#include <QString>

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pandrel::reliability {

// Names cycle through this many; all of them in one list stay under the limit,
// so a learn is never refused for length.
inline constexpr int kLearnNames = 40;
inline constexpr int kSlots = 3;
// A profile save writes the 22 values and the 7 custom labels.
inline constexpr int kProfileKeys = 29;

QString learnName(int name);
std::string learnLine(char what, int name, short field);
std::string saveLine(char what, int slot, const std::string& generation);

// The editor's save of one slot, every value carrying the generation and
// characters that like to break things.
std::vector<StoreOp> profileSave(int slot, const QString& generation);
QString profileValue(const QString& generation, const QString& key);

// What one or more writers said they wrote, and the checks the store must pass.
class Ledger final {
public:
    // Takes one line from a writer; false for a line that does not parse.
    bool take(const std::string& line, int writer = 0);
    // Everything wrong with the store against what was acknowledged; empty when sound.
    std::vector<std::string> check(ISettingsStore& store) const;
    // After a writer died: its write in flight either happened or did not; the
    // store decides, so later checks hold it to that.
    // Returns how many of the writes in flight had landed.
    int settle(ISettingsStore& store);
    std::size_t inFlight() const { return m_learnInFlight.size() + m_saveInFlight.size(); }

    long acknowledged() const { return m_acks; }

private:
    // The generation every key of the slot carries; nullopt when the slot is
    // torn, "" when it is empty.
    static std::optional<QString> slotGeneration(ISettingsStore& store, int slot,
                                                 std::string* problem);

    std::map<int, short> m_learned;                        // name → field
    std::map<int, QString> m_saved;                        // slot → generation
    std::map<std::pair<int, int>, QString> m_savedBy;      // (writer, slot) → its last save
    std::map<int, std::pair<int, short>> m_learnInFlight;  // writer → (name, field)
    std::map<int, std::pair<int, QString>> m_saveInFlight; // writer → (slot, generation)
    long m_acks = 0;
};

} // namespace pandrel::reliability
