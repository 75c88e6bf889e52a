#pragma once

#include "platform/ComponentEntry.h"
#include "platform/Registry.h"

#include <QFile>
#include <QString>
#include <dlfcn.h>

namespace pandrel::test {

// The path of a component library in the app folder ("Plenvo" gives libPlenvo.so).
inline QString appLibrary(const QString& name)
{
    return QStringLiteral(PANDREL_APPDIR "/lib") + name + QStringLiteral(".so");
}

// A component library opened as the runtime and the registration tool open
// it, with its entries looked up by their declared names and types.
class ComponentLibrary final {
public:
    explicit ComponentLibrary(const QString& path)
        : m_path(path),
          m_handle(::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL))
    {
        if (!m_handle) m_error = QString::fromLocal8Bit(::dlerror());
    }
    ~ComponentLibrary()
    {
        if (m_handle) ::dlclose(m_handle);
    }
    ComponentLibrary(const ComponentLibrary&) = delete;
    ComponentLibrary& operator=(const ComponentLibrary&) = delete;

    explicit operator bool() const { return m_handle != nullptr; }
    const QString& path() const { return m_path; }
    // Why the library did not load.
    const QString& error() const { return m_error; }

    template <class Fn> Fn resolve(const char* name) const
    {
        return m_handle ? reinterpret_cast<Fn>(::dlsym(m_handle, name)) : nullptr;
    }
    entry::CreateObject createObject() const
    {
        return resolve<entry::CreateObject>(entry::kCreateObject);
    }

    // The library's own (un)registration against registry; -1 when the
    // library or its entry is missing.
    int registerServer(IRegistry& registry) const
    {
        return call(resolve<entry::RegisterServer>(entry::kRegisterServer), registry);
    }
    int unregisterServer(IRegistry& registry) const
    {
        return call(resolve<entry::UnregisterServer>(entry::kUnregisterServer), registry);
    }

private:
    int call(entry::RegisterServer fn, IRegistry& registry) const
    {
        if (!fn) return -1;
        RegistrationContext context;
        context.registry = &registry;
        context.libraryPath = m_path;
        return fn(&context);
    }

    QString m_path;
    void* m_handle;
    QString m_error;
};

} // namespace pandrel::test
