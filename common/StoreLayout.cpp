#include "common/StoreLayout.h"

namespace pandrel {

QString StoreLayout::fieldValue(ISettingsStore& store, int slot, int field)
{
    const QString app = QLatin1String(kApp);
    if (field == kPasswordField)
        return store.protectedValue(app, slotSection(slot), fieldKey(field));
    return store.value(app, slotSection(slot), fieldKey(field));
}

StoreOp StoreLayout::writeField(int slot, int field, const QString& value)
{
    return StoreOp{field == kPasswordField ? StoreOp::Kind::WriteProtected : StoreOp::Kind::Write,
                   slotSection(slot), fieldKey(field), value};
}

int StoreLayout::profileCount(ISettingsStore& store, int limit)
{
    int count = 0;
    while ((limit <= 0 || count < limit) &&
           !store.value(QLatin1String(kApp), slotSection(count + 1), fieldKey(1)).isEmpty())
        ++count;
    return count;
}

} // namespace pandrel
