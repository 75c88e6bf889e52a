/*
 * Records a fixed browser version in the machine hive and reads back whatever is stored there.
 */
#include "browserintegration/BrowserVersion.h"

#include "browserintegration/BrowserKeys.h"
#include "common/RegMod.h"

namespace pandrel {

bool BrowserVersion::record(IRegistry& registry)
{
    const QString key = BrowserKeys::compatibility();
    if (registry.createKey(RegRoot::LocalMachine, key) != RegStatus::Ok) return false;
    RegValue v;
    v.type = RegType::String;
    // This text carries no terminating null; read works with either form, because
    // RegMod::readValue drops a null only where there is one.
    v.text = ours();
    return registry.setValue(RegRoot::LocalMachine, key, BrowserKeys::version(), v) ==
           RegStatus::Ok;
}

QString BrowserVersion::ours()
{
    return QStringLiteral("5.50.4134.0600");
}

std::optional<RegValue> BrowserVersion::read(IRegistry& registry)
{
    return RegMod(registry).readValue(RegRoot::LocalMachine, BrowserKeys::compatibility(),
                                      BrowserKeys::version());
}

} // namespace pandrel
