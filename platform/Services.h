#pragma once

#include <QString>

namespace pandrel {

class ISettingsStore;
class IRegistry;
class IWindowSystem;
class IKeyboard;
class IShell;
class IMessageBoxes;
class IBrowserAccess;
class IComponentRuntime;

// The platform services a component or program works with, passed in
// explicitly. Any pointer may be null where a caller has no such service.
struct Services {
    ISettingsStore* settings = nullptr;
    IRegistry* registry = nullptr;
    IWindowSystem* windows = nullptr;
    IKeyboard* keyboard = nullptr;
    IShell* shell = nullptr;
    IMessageBoxes* messages = nullptr;
    IBrowserAccess* browser = nullptr;
    IComponentRuntime* runtime = nullptr;
};

// Handed to a library's (un)registration entry.
struct RegistrationContext {
    IRegistry* registry = nullptr;
    QString libraryPath; // absolute path of the library being registered
};

} // namespace pandrel
