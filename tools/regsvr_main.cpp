/*
 * Loads a component library into this process and calls the entry it exports for registering or,
 * with -u, unregistering. The entry gets a context holding the registry, opened on the user and
 * machine hive files, and the library's path. Bad usage exits with 2; a load, lookup or entry
 * failure exits with 1.
 */
#include "platform/ComponentEntry.h"
#include "platform/Paths.h"
#include "platform/Services.h"
#include "platform/sqlite/SqliteRegistry.h"

#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <type_traits>
#include <vector>

// Runs a component library's own (un)registration entry against the hives.
int main(int argc, char** argv)
{
    bool unregister = false;
    // Since -u is picked out wherever it stands, what remains must be exactly one library name.
    std::vector<const char*> names;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-u") == 0)
            unregister = true;
        else
            names.push_back(argv[i]);
    }
    if (names.size() != 1) {
        std::fputs("usage: pandrel-regsvr [-u] LIBRARY\n", stderr);
        return 2;
    }
    const char* library = names.front();
    const QFileInfo info(QString::fromLocal8Bit(library));
    if (!info.isFile()) {
        std::fprintf(stderr, "pandrel-regsvr: %s: no such library\n", library);
        return 1;
    }
    // An absolute path with links resolved contains a slash, so dlopen opens this very file
    // instead of searching the library path. The entry receives the same path.
    const QString path = info.canonicalFilePath();
    // RTLD_NOW makes an unresolved function fail here, before the hives are opened, and not
    // halfway through registration.
    void* handle = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        std::fprintf(stderr, "pandrel-regsvr: cannot load %s: %s\n", library, ::dlerror());
        return 1;
    }
    const char* entryName =
        unregister ? pandrel::entry::kUnregisterServer : pandrel::entry::kRegisterServer;
    // The single cast below serves both entry names, which is valid only while their function
    // types are identical.
    static_assert(std::is_same_v<pandrel::entry::RegisterServer, pandrel::entry::UnregisterServer>);
    auto entry = reinterpret_cast<pandrel::entry::RegisterServer>(::dlsym(handle, entryName));
    if (!entry) {
        std::fprintf(stderr, "pandrel-regsvr: %s has no %s entry\n", library, entryName);
        return 1;
    }
    pandrel::SqliteRegistry registry(pandrel::Paths::userHiveFile(),
                                     pandrel::Paths::machineHiveFile());
    pandrel::RegistrationContext context;
    // The context only points to the registry, so the registry must outlive the entry call.
    context.registry = &registry;
    context.libraryPath = path;
    const int result = entry(&context);
    if (result != 0) {
        std::fprintf(stderr, "pandrel-regsvr: %s of %s failed (%d)\n",
                     unregister ? "unregistration" : "registration", library, result);
        return 1;
    }
    return 0;
}
