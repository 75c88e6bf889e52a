#pragma once

#include "platform/ComponentRuntime.h"

#include <span>

// The three functions every component library exports, declared once. The
// runtime, pandrel-regsvr and the tests look them up by these names and
// types; PANDREL_COMPONENT_ENTRIES defines them for a library.
extern "C" {
// A new object (one reference) of the class, or nullptr for an unknown class
// or without services.
PANDREL_EXPORT pandrel::Component* PandrelCreateObject(const char* clsid,
                                                       const pandrel::Services* services);
// 0 on success.
PANDREL_EXPORT int PandrelRegisterServer(const pandrel::RegistrationContext* context);
PANDREL_EXPORT int PandrelUnregisterServer(const pandrel::RegistrationContext* context);
}

namespace pandrel::entry {

using CreateObject = decltype(&PandrelCreateObject);
using RegisterServer = decltype(&PandrelRegisterServer);
using UnregisterServer = decltype(&PandrelUnregisterServer);

inline constexpr const char* kCreateObject = "PandrelCreateObject";
inline constexpr const char* kRegisterServer = "PandrelRegisterServer";
inline constexpr const char* kUnregisterServer = "PandrelUnregisterServer";

// One class a library serves: what it registers, and how an object is made.
struct ComponentClass {
    ClassRegistration (*registration)();
    Component* (*create)(const Services& services);
};

template <class T> Component* make(const Services& services)
{
    return new T(services);
}

// The shared bodies of the three entries. Class identifiers compare ignoring
// ASCII case, byte for byte.
Component* createObject(std::span<const ComponentClass> classes, const char* clsid,
                        const Services* services);
int registerServer(std::span<const ComponentClass> classes, const RegistrationContext* context);
int unregisterServer(std::span<const ComponentClass> classes, const RegistrationContext* context);

} // namespace pandrel::entry

// Defines the three entries of a library over its table of classes (an array
// of pandrel::entry::ComponentClass).
#define PANDREL_COMPONENT_ENTRIES(classes)                                                         \
    pandrel::Component* PandrelCreateObject(const char* clsid, const pandrel::Services* services)  \
    {                                                                                              \
        return pandrel::entry::createObject(classes, clsid, services);                             \
    }                                                                                              \
    int PandrelRegisterServer(const pandrel::RegistrationContext* context)                         \
    {                                                                                              \
        return pandrel::entry::registerServer(classes, context);                                   \
    }                                                                                              \
    int PandrelUnregisterServer(const pandrel::RegistrationContext* context)                       \
    {                                                                                              \
        return pandrel::entry::unregisterServer(classes, context);                                 \
    }
