/*
 * Builds the lines a writer sends, and replays them in a Ledger that is then compared with the
 * store. A "W" line makes a write pending for its writer, and the "A" line turns it into the state
 * the store must hold. Check accepts the acknowledged state or a pending write that has already
 * landed. Once a writer has died, settle asks the store which pending writes happened, so the next
 * check has a definite state to expect.
 */
#include "StoreWriterProtocol.h"

#include "DeepIdx/Tessik/TagMod.h"
#include "common/StoreLayout.h"

#include <QStringList>

#include <sstream>

namespace pandrel::reliability {

namespace {
const QString kTag = QStringLiteral("Tag");

// Label indexes are shifted back onto their field numbers: with 22 fields and the first custom
// field 16, index 23 gives 23 - 22 + 16 - 1 = 16, and index 29 gives 22.
QString keyName(int index)
{
    // 1 … 22 are the fields, 23 … 29 the labels of fields 16 … 22.
    return index <= StoreLayout::kFieldCount
               ? StoreLayout::fieldKey(index)
               : StoreLayout::customLabelKey(index - StoreLayout::kFieldCount +
                                             StoreLayout::kFirstCustomField - 1);
}

// Mirrors the split in profileSave: what writeField stored is read back through fieldValue, while
// the labels are plain values read directly.
QString readKey(ISettingsStore& store, int slot, int index)
{
    if (index <= StoreLayout::kFieldCount) return StoreLayout::fieldValue(store, slot, index);
    return store.value(QLatin1String(kApp), StoreLayout::slotSection(slot), keyName(index));
}
} // namespace

// Zero-padded to two digits, so 7 becomes "nm07" and all names have the same length.
QString learnName(int name)
{
    return QStringLiteral("nm%1").arg(name, 2, 10, QLatin1Char('0'));
}

// Name 7 learned for field 5 is announced as "W L 7 5" and acknowledged as "A L 7 5".
std::string learnLine(char what, int name, short field)
{
    return std::string(1, what) + " L " + std::to_string(name) + ' ' + std::to_string(field);
}

// The generation must hold no white space, because take reads it back as a single word: "A S 2
// s14".
std::string saveLine(char what, int slot, const std::string& generation)
{
    return std::string(1, what) + " S " + std::to_string(slot) + ' ' + generation;
}

// The generation stands before the first colon, where slotGeneration cuts it off again, so it must
// not contain a colon itself. The key is part of the text so that a value stored under the wrong
// key is noticed.
QString profileValue(const QString& generation, const QString& key)
{
    return generation + QLatin1Char(':') + key +
           QStringLiteral(" |bar| \"q\" 'a' <b>&amp;</b>\r\n第二行");
}

// All 29 writes go into one list so that the caller can hand them to the store in a single apply;
// slotGeneration later demands that they landed together or not at all.
std::vector<StoreOp> profileSave(int slot, const QString& generation)
{
    std::vector<StoreOp> ops;
    for (int index = 1; index <= kProfileKeys; ++index) {
        const QString value = profileValue(generation, keyName(index));
        if (index <= StoreLayout::kFieldCount)
            ops.push_back(StoreLayout::writeField(slot, index, value));
        else
            ops.push_back(
                {StoreOp::Kind::Write, StoreLayout::slotSection(slot), keyName(index), value});
    }
    return ops;
}

// Ranges and the leading letter are checked before anything is stored, so a rejected line leaves
// the ledger as it was. An "A" line is taken by its own numbers and is not compared with the
// pending "W" line.
bool Ledger::take(const std::string& line, int writer)
{
    std::istringstream in(line);
    char what = 0;
    char kind = 0;
    in >> what >> kind;
    if (kind == 'L') {
        int name = -1;
        short field = 0;
        in >> name >> field;
        if (!in || name < 0 || name >= kLearnNames || field < 1 || field > 22) return false;
        if (what == 'W') {
            // One pending learn per writer is enough, since a writer waits for the store before it
            // announces the next write; a new "W" replaces the old entry.
            m_learnInFlight[writer] = {name, field};
        } else if (what == 'A') {
            m_learned[name] = field;
            m_learnInFlight.erase(writer);
            ++m_acks;
        } else {
            return false;
        }
        return true;
    }
    if (kind == 'S') {
        int slot = 0;
        std::string generation;
        in >> slot >> generation;
        if (!in || slot < 1 || slot > kSlots) return false;
        const QString g = QString::fromStdString(generation);
        if (what == 'W') {
            m_saveInFlight[writer] = {slot, g};
        } else if (what == 'A') {
            m_saved[slot] = g;
            // Kept per writer as well, because m_saved remembers just the acknowledgement that was
            // read last, which need not be the save that committed last.
            m_savedBy[{writer, slot}] = g;
            m_saveInFlight.erase(writer);
            ++m_acks;
        } else {
            return false;
        }
        return true;
    }
    return false;
}

// Reads all 29 keys and demands one common generation. Empty keys count as generation "", so a
// slot that is half empty is torn just like one mixing "s4" and "s5".
std::optional<QString> Ledger::slotGeneration(ISettingsStore& store, int slot, std::string* problem)
{
    std::optional<QString> generation;
    for (int index = 1; index <= kProfileKeys; ++index) {
        const QString value = readKey(store, slot, index);
        const QString g = value.section(QLatin1Char(':'), 0, 0);
        // The whole text is rebuilt from the generation it claims and compared, which also catches
        // a truncated value or one belonging to another key.
        if (!value.isEmpty() && value != profileValue(g, keyName(index))) {
            *problem = "slot " + std::to_string(slot) + " key " + keyName(index).toStdString() +
                       " holds a value no save wrote";
            return std::nullopt;
        }
        // The optional tells "no key read yet" from "first key is empty"; a plain string could
        // not.
        if (!generation) {
            generation = value.isEmpty() ? QString() : g;
        } else if (*generation != (value.isEmpty() ? QString() : g)) {
            *problem = "slot " + std::to_string(slot) + " is torn: key " +
                       keyName(index).toStdString() + " from save '" + g.toStdString() +
                       "', key 1 from '" + generation->toStdString() + "'";
            return std::nullopt;
        }
    }
    return generation;
}

// Collects all problems instead of stopping at the first. The Tag lists are read into a map from
// name to field, which is compared with the learned names, and then the slots are checked one by
// one.
std::vector<std::string> Ledger::check(ISettingsStore& store) const
{
    std::vector<std::string> problems;
    std::map<QString, short> foundIn;
    for (short field = 1; field <= 22; ++field) {
        const QString list = store.value(QLatin1String(kApp), kTag, QString::number(field));
        if (list.isEmpty()) continue;
        const std::string where = "Tag list " + std::to_string(field);
        if (!list.startsWith(QLatin1Char('|')) || !list.endsWith(QLatin1Char('|')))
            problems.push_back(where + " is not bar-enclosed: " + list.toStdString());
        if (list.size() > TagMod::kMaxListLength)
            problems.push_back(where + " is longer than the limit");
        // The enclosing bars give empty parts at both ends of the split, "|nm01|nm02|" for
        // example, and these are skipped.
        for (const QString& name : list.split(QLatin1Char('|'), Qt::SkipEmptyParts)) {
            // Also reports a name standing twice in the same list, as the map then already holds
            // it.
            if (foundIn.count(name))
                problems.push_back(name.toStdString() + " stands in lists " +
                                   std::to_string(foundIn[name]) + " and " + std::to_string(field));
            foundIn[name] = field;
        }
    }
    for (int name = 0; name < kLearnNames; ++name) {
        const auto found = foundIn.find(learnName(name));
        // Fields start at 1, so 0 can stand for "in no list" here and for "never acknowledged"
        // below.
        const short now = found == foundIn.end() ? 0 : found->second;
        const auto acked = m_learned.find(name);
        const short expected = acked == m_learned.end() ? 0 : acked->second;
        if (now == expected) continue;
        // A name acknowledged in field 5 with a pending move to 9 may be found in 5 or in 9. In 7,
        // or in no list at all, it is a problem.
        bool inFlight = false;
        for (const auto& [writer, pending] : m_learnInFlight)
            inFlight = inFlight || (pending.first == name && pending.second == now);
        if (!inFlight)
            problems.push_back(learnName(name).toStdString() + " is in list " +
                               std::to_string(now) + ", acknowledged in " +
                               std::to_string(expected));
    }
    for (int slot = 1; slot <= kSlots; ++slot) {
        std::string problem;
        const std::optional<QString> generation = slotGeneration(store, slot, &problem);
        if (!generation) {
            problems.push_back(problem);
            continue;
        }
        const auto acked = m_saved.find(slot);
        const QString expected = acked == m_saved.end() ? QString() : acked->second;
        if (*generation == expected) continue;
        // Savers running at once: the slot holds the last save of one of them,
        // whichever committed last; the pipes do not tell which.
        bool someonesLast = false;
        // If writer 0 last saved "a7" to slot 2 and writer 1 "b4", either may be there, whichever
        // acknowledgement was read last. An older "a6" matches neither.
        for (const auto& [by, g] : m_savedBy)
            someonesLast = someonesLast || (by.second == slot && g == *generation);
        if (someonesLast) continue;
        bool inFlight = false;
        for (const auto& [writer, pending] : m_saveInFlight)
            inFlight = inFlight || (pending.first == slot && pending.second == *generation);
        if (!inFlight)
            problems.push_back("slot " + std::to_string(slot) + " holds save '" +
                               generation->toStdString() + "', acknowledged '" +
                               expected.toStdString() + "'");
    }
    return problems;
}

// Call this before a new writer reuses the number of the dead one, because its first "W" line of
// the same kind would overwrite the pending entry. Landed writes become expected state but do not
// raise the acknowledged count.
int Ledger::settle(ISettingsStore& store)
{
    int landed = 0;
    for (const auto& [writer, pending] : m_learnInFlight) {
        const QString list =
            store.value(QLatin1String(kApp), kTag, QString::number(pending.second));
        if (list.contains(QLatin1Char('|') + learnName(pending.first) + QLatin1Char('|'))) {
            m_learned[pending.first] = pending.second;
            ++landed;
        }
    }
    for (const auto& [writer, pending] : m_saveInFlight) {
        std::string problem;
        // A torn slot gives nullopt, which equals no generation, so it does not count as landed.
        // The problem text is dropped here, and check finds the tear again.
        if (slotGeneration(store, pending.first, &problem) == pending.second) {
            m_saved[pending.first] = pending.second;
            m_savedBy[{writer, pending.first}] = pending.second;
            ++landed;
        }
    }
    // Writes that did not land are forgotten too; from here on the store is held to the earlier
    // acknowledged state.
    m_learnInFlight.clear();
    m_saveInFlight.clear();
    return landed;
}

} // namespace pandrel::reliability
