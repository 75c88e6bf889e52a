#include "DeepIdx/Tessik/TagMod.h"

#include "common/SettingsStore.h"
#include "platform/MessageBoxes.h"

#include <vector>

namespace pandrel {

namespace {
const QString kTagSection = QStringLiteral("Tag");
// Where the refusal message sends the user to read more.
const QString kMakerAddress = QStringLiteral("https://pandrel.example.org");
} // namespace

TagMod::TagMod(ISettingsStore* store, IMessageBoxes* messages)
    : m_store(store), m_messages(messages)
{
}

void TagMod::LoadTags()
{
    for (int j = 1; j <= 22; ++j)
        Tags[std::size_t(j)] =
            m_store ? m_store->value(kApp, kTagSection, QString::number(j)) : QString();
}

bool TagMod::SaveTags()
{
    if (!m_store) return false;
    std::vector<StoreOp> ops;
    for (int j = 1; j <= 22; ++j)
        ops.push_back(
            {StoreOp::Kind::Write, kTagSection, QString::number(j), Tags[std::size_t(j)]});
    return m_store->apply(kApp, ops);
}

QString TagMod::RemoveTag(const QString& list, const QString& name)
{
    const QString entry = QLatin1Char('|') + name + QLatin1Char('|');
    const qsizetype at = list.indexOf(entry);
    if (at < 0) return list;
    QString out = list;
    out.replace(at, entry.size(), QStringLiteral("|"));
    return out;
}

void TagMod::LearnTag(const QString& name, short k)
{
    if (k < 1 || k > 22) return;
    // A bar would split the name into others: removing it would take them
    // out of their lists, and the list would recognise names never learned.
    if (name.contains(QLatin1Char('|'))) return;
    LoadTags();
    for (int j = 1; j <= 22; ++j)
        Tags[std::size_t(j)] = RemoveTag(Tags[std::size_t(j)], name);
    QString& list = Tags[std::size_t(k)];
    // A list never written yet is the empty list "|"; appending to "" would
    // leave the name without its leading bar, and it would never be found.
    if (list.isEmpty()) list = QStringLiteral("|");
    list += name + QLatin1Char('|');
    if (list.size() > kMaxListLength) {
        if (m_messages)
            m_messages->show(QStringLiteral("Tessik"),
                             QStringLiteral("本程序无法增加新的识别符，请到") + QLatin1Char(' ') +
                                 kMakerAddress + QLatin1Char(' ') +
                                 QStringLiteral("了解更多信息。"),
                             MsgButtons::Ok, MsgIcon::None);
        return;
    }
    SaveTags();
}

} // namespace pandrel
