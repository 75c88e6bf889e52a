// RemoveTag on any list, and LearnTag of any names into an in-memory store:
// lists stay bar-enclosed, within the limit, and hold only names learned whole.
#include "DeepIdx/Tessik/TagMod.h"
#include "FuzzInput.h"
#include "fakes/FakeSettingsStore.h"

#include <QSet>

using namespace pandrel;
using pandrel::fuzz::require;

namespace {
bool enclosed(const QString& list)
{
    return list.startsWith(QLatin1Char('|')) && list.endsWith(QLatin1Char('|'));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::FuzzInput in(data, size);
    const QString list = in.text();
    const QString name = in.text();
    const QString removed = TagMod::RemoveTag(list, name);
    require(removed.size() <= list.size());
    if (enclosed(list)) require(enclosed(removed));
    if (removed != list) require(removed.size() == list.size() - name.size() - 1);

    test::FakeSettingsStore store;
    TagMod tags(&store, nullptr);
    QSet<QString> learned;
    for (int step = 0; step < 16 && !in.done(); ++step) {
        const short k = short(in.byte() % 24); // 0 and 23 name no list
        const QString next = in.text().toLower();
        // The learner never passes a blank name.
        if (next.trimmed().isEmpty()) continue;
        tags.LearnTag(next, k);
        learned.insert(next);
        tags.LoadTags();
        for (int j = 1; j <= 22; ++j) {
            const QString& l = tags.Tags[std::size_t(j)];
            if (l.isEmpty()) continue;
            require(enclosed(l));
            require(l.size() <= TagMod::kMaxListLength);
            for (const QString& entry : l.split(QLatin1Char('|'), Qt::SkipEmptyParts))
                require(learned.contains(entry));
        }
    }
    return 0;
}
