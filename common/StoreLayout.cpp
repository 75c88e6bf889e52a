/*
 * Translates the product's settings into application, section and key names and passes them to the
 * store the caller supplies; it keeps no state. Functions that take a store act at once, while
 * those that return a StoreOp only describe a step, which takes effect when the collected steps go
 * to apply(). Reading and writing a profile field both ask isProtected(), so a value sealed on the
 * way in is unsealed on the way out.
 */
#include "common/StoreLayout.h"

#include "common/BarList.h"

namespace pandrel {

namespace {

constexpr QLatin1String kClassic("classic");
constexpr QLatin1String kEnhanced("enhanced");

} // namespace

QString StoreLayout::flagText(ISettingsStore& store)
{
    return store.value(app(), webInfo(), flag());
}

bool StoreLayout::setFlag(ISettingsStore& store, int slot)
{
    return store.setValue(app(), webInfo(), flag(), QString::number(slot));
}

QString StoreLayout::installDir(ISettingsStore& store)
{
    return store.value(app(), webInfo(), mypath());
}

bool StoreLayout::setInstallDir(ISettingsStore& store, const QString& dir)
{
    return store.setValue(app(), webInfo(), mypath(), dir);
}

bool StoreLayout::markHelpShown(ISettingsStore& store)
{
    return store.setValue(app(), webInfo(), help(), QStringLiteral("webedit"));
}

QString StoreLayout::fieldValue(ISettingsStore& store, int slot, int field)
{
    // Has to make the same choice as writeField(): a plain read of a protected field would return
    // its sealed text.
    if (isProtected(field)) return store.protectedValue(app(), slotSection(slot), fieldKey(field));
    return store.value(app(), slotSection(slot), fieldKey(field));
}

QString StoreLayout::customLabel(ISettingsStore& store, int slot, int field)
{
    return store.value(app(), slotSection(slot), customLabelKey(field));
}

bool StoreLayout::hasProfile(ISettingsStore& store, int slot)
{
    return !store.value(app(), slotSection(slot), fieldKey(1)).isEmpty();
}

StoreOp StoreLayout::writeField(int slot, int field, const QString& value)
{
    return StoreOp{isProtected(field) ? StoreOp::Kind::WriteProtected : StoreOp::Kind::Write,
                   slotSection(slot), fieldKey(field), value};
}

StoreOp StoreLayout::writeCustomLabel(int slot, int field, const QString& label)
{
    return StoreOp{StoreOp::Kind::Write, slotSection(slot), customLabelKey(field), label};
}

// Fields and custom labels share the slot's section, so this one step removes them together. Key
// and value are left empty because a section delete does not use them.
StoreOp StoreLayout::deleteProfile(int slot)
{
    return StoreOp{StoreOp::Kind::DeleteSection, slotSection(slot), {}, {}};
}

int StoreLayout::profileCount(ISettingsStore& store, int limit)
{
    // A gap ends the count: with slots 1, 2 and 4 filled the result is 2. With a limit of 1 only
    // slot 1 is read, which answers cheaply whether there is a first profile.
    int count = 0;
    while ((limit <= 0 || count < limit) && hasProfile(store, count + 1))
        ++count;
    return count;
}

QString StoreLayout::learnedList(ISettingsStore& store, int field)
{
    return store.value(app(), tag(), fieldKey(field));
}

StoreOp StoreLayout::writeLearnedList(int field, const QString& list)
{
    return StoreOp{StoreOp::Kind::Write, tag(), fieldKey(field), list};
}

std::vector<StoreOp> StoreLayout::resetLearnedLists()
{
    std::vector<StoreOp> ops;
    for (int field = 1; field <= kFieldCount; ++field)
        ops.push_back(writeLearnedList(field, BarList::empty()));
    return ops;
}

// The marker's value is its own name. Key lookup ignores ASCII case, but this comparison of the
// value does not.
bool StoreLayout::isSetUp(ISettingsStore& store)
{
    return store.value(app(), tag(), regAlready()) == regAlready();
}

bool StoreLayout::markSetUp(ISettingsStore& store)
{
    return store.setValue(app(), tag(), regAlready(), regAlready());
}

StoreLayout::Recognition StoreLayout::recognition(ISettingsStore& store)
{
    const QString stored = store.value(app(), options(), recognitionKey());
    return stored.compare(kClassic, Qt::CaseInsensitive) == 0 ? Recognition::Classic
                                                              : Recognition::Enhanced;
}

bool StoreLayout::setRecognition(ISettingsStore& store, Recognition mode)
{
    return store.setValue(app(), options(), recognitionKey(),
                          mode == Recognition::Classic ? kClassic : kEnhanced);
}

QString StoreLayout::buttonIdentifier(ISettingsStore& store, const QString& key)
{
    return store.value(app(), uninstall(), key);
}

bool StoreLayout::setButtonIdentifier(ISettingsStore& store, const QString& key, const QString& id)
{
    return store.setValue(app(), uninstall(), key, id);
}

bool StoreLayout::apply(ISettingsStore& store, const std::vector<StoreOp>& ops)
{
    return store.apply(app(), ops);
}

// This takes the first-run marker along with profiles and learned lists, so isSetUp() is false
// after a successful call.
bool StoreLayout::deleteAll(ISettingsStore& store)
{
    return store.deleteApplication(app());
}

} // namespace pandrel
