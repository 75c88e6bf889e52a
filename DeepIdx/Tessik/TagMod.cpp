/*
 * Keeps the learned element names, one bar-separated list per field, and moves a name to the field
 * it was last used for. LearnTag loads all lists into Tags, takes the name out of them, appends it
 * to the chosen list and saves everything, so Tags is scratch space between a load and a save.
 */
#include "DeepIdx/Tessik/TagMod.h"

#include "common/BarList.h"
#include "common/StoreLayout.h"
#include "platform/MessageBoxes.h"

#include <vector>

namespace pandrel {

Q_LOGGING_CATEGORY(lcFieldFill, "pandrel.fieldfill", QtInfoMsg)

namespace {
// Where the refusal message sends the user to read more.
const QString kMakerAddress = QStringLiteral("https://pandrel.example.org");
} // namespace

TagMod::TagMod(ISettingsStore* store, IMessageBoxes* messages)
    : m_store(store), m_messages(messages)
{
}

void TagMod::LoadTags()
{
    // Without a store the lists become empty, which also clears what an earlier call left in Tags.
    for (int j = 1; j <= StoreLayout::kFieldCount; ++j)
        Tags[std::size_t(j)] = m_store ? StoreLayout::learnedList(*m_store, j) : QString();
}

bool TagMod::SaveTags()
{
    if (!m_store) return false;
    std::vector<StoreOp> ops;
    for (int j = 1; j <= StoreLayout::kFieldCount; ++j)
        ops.push_back(StoreLayout::writeLearnedList(j, Tags[std::size_t(j)]));
    return StoreLayout::apply(*m_store, ops);
}

QString TagMod::RemoveTag(const QString& list, const QString& name)
{
    return BarList::removeFirst(list, name);
}

void TagMod::LearnTag(const QString& name, short k)
{
    if (k < 1 || k > StoreLayout::kFieldCount) return;
    // A bar would split the name into others: removing it would take them
    // out of their lists, and the list would recognise names never learned.
    if (name.contains(QLatin1Char('|'))) return;
    LoadTags();
    // Removal covers field k as well, so relearning moves a name to the end instead of doubling
    // it. Learning "user" for field 8 while it stands in list 3 takes it out of 3 and adds it to
    // 8.
    for (int j = 1; j <= StoreLayout::kFieldCount; ++j)
        Tags[std::size_t(j)] = RemoveTag(Tags[std::size_t(j)], name);
    QString& list = Tags[std::size_t(k)];
    list = BarList::append(list, name);
    // Tested after appending, so the new name counts. Returning before SaveTags leaves the stored
    // lists as they were, the name's old place included.
    if (list.size() > kMaxListLength) {
        if (!m_messages)
            qCWarning(lcFieldFill,
                      "the learned names of field %d fill their list: %s is not learned", int(k),
                      qPrintable(name));
        else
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
