#include "platform/ComponentEntry.h"

namespace pandrel::entry {

Component* createObject(std::span<const ComponentClass> classes, const char* clsid,
                        const Services* services)
{
    // The runtime always passes its services; an object made without them
    // would reach none of the platform and silently do nothing.
    if (!clsid || !services) return nullptr;
    // A class identifier is ASCII: bytes are compared as they are, never
    // decoded, so no malformed or non-ASCII input can fold onto a letter.
    const QLatin1String wanted(clsid);
    for (const ComponentClass& cls : classes)
        if (wanted.compare(cls.registration().clsid, Qt::CaseInsensitive) == 0)
            return cls.create(*services);
    return nullptr;
}

int registerServer(std::span<const ComponentClass> classes, const RegistrationContext* context)
{
    if (!context) return 1;
    int result = 0;
    for (const ComponentClass& cls : classes)
        result |= registerClass(*context, cls.registration());
    return result;
}

int unregisterServer(std::span<const ComponentClass> classes, const RegistrationContext* context)
{
    if (!context) return 1;
    int result = 0;
    for (const ComponentClass& cls : classes)
        result |= unregisterClass(*context, cls.registration());
    return result;
}

} // namespace pandrel::entry
