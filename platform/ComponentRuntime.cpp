/*
 * Records a component class in the registry's classes root, or removes it again. Both entry points
 * refuse a missing registry or an empty class or program identifier, and both return 0 for success
 * and 1 for failure. Registration runs each value through one helper that makes the key and then
 * fills its default value.
 */
#include "platform/ComponentRuntime.h"

#include "platform/Registry.h"

namespace pandrel {

namespace {

RegStatus writeDefault(IRegistry& registry, const QString& path, const QString& text)
{
    // The key has to come first, because setValue answers NotFound for a key that does not exist.
    const RegStatus created = registry.createKey(RegRoot::ClassesRoot, path);
    if (created != RegStatus::Ok) return created;
    RegValue value;
    value.text = text;
    return registry.setValue(RegRoot::ClassesRoot, path, QString(), value);
}

} // namespace

int registerClass(const RegistrationContext& context, const ClassRegistration& cls)
{
    if (!context.registry || cls.clsid.isEmpty() || cls.progId.isEmpty()) return 1;
    IRegistry& registry = *context.registry;
    const QString classKey = QStringLiteral("CLSID\\") + cls.clsid;
    // Building the array runs each step in order, even after one has failed; the loop below only
    // reads the outcomes, and keys already written stay.
    const RegStatus steps[] = {
        writeDefault(registry, cls.progId, cls.description),
        writeDefault(registry, cls.progId + QStringLiteral("\\Clsid"), cls.clsid),
        writeDefault(registry, classKey, cls.description),
        writeDefault(registry, classKey + QStringLiteral("\\InprocServer32"), context.libraryPath),
        writeDefault(registry, classKey + QStringLiteral("\\ProgID"), cls.progId),
        cls.isControl
            ? registry.createKey(RegRoot::ClassesRoot, classKey + QStringLiteral("\\Control"))
            : RegStatus::Ok,
    };
    for (RegStatus status : steps) {
        if (status != RegStatus::Ok) return 1;
    }
    return 0;
}

int unregisterClass(const RegistrationContext& context, const ClassRegistration& cls)
{
    if (!context.registry || cls.clsid.isEmpty() || cls.progId.isEmpty()) return 1;
    IRegistry& registry = *context.registry;
    int result = 0;
    for (const QString& key : {cls.progId, QStringLiteral("CLSID\\") + cls.clsid}) {
        const RegStatus status = registry.deleteKey(RegRoot::ClassesRoot, key);
        // A key that is already gone counts as removed, so unregistering twice still returns 0.
        // Another failure is remembered while the remaining key is still tried.
        if (status != RegStatus::Ok && status != RegStatus::NotFound) result = 1;
    }
    return result;
}

} // namespace pandrel
