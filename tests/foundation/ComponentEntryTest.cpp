// Every product library's entries, defined once for all of them, behave
// alike: each makes only its own class, matches its identifier ignoring
// ASCII case, and refuses a call without services or without a context.
#include "platform/ClassIds.h"
#include "platform/sqlite/SqliteRegistry.h"
#include "support/ComponentLibrary.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace pandrel {
namespace {

// Pairs a library's name with the one class identifier that its create entry must accept.
struct LibraryCase {
    const char* name;
    const char* clsid;
    // The object may be made and dropped without a page or a display.
    bool quietToCreate;
};

const LibraryCase kLibraries[] = {
    {"Plenvo", clsid::Fillin, true},    {"Scoutel", clsid::FindIE, false},
    {"Tessik", clsid::KeyTxt, true},    {"Hintara", clsid::AFDlg, false},
    {"Trellin", clsid::KEY1pop, false}, {"Verdane", clsid::KEY2pop, false},
    {"Quopple", clsid::popit, false},   {"ActXpageInfo", clsid::Dossel, true},
    {"IE5btn", clsid::Glintel, true},
};

TEST(ComponentEntry, EachLibraryMakesItsOwnClassOnlyAndOnlyWithServices)
{
    // Nothing is set in it, so it only serves to pass a pointer that is not null.
    const Services services;
    for (const LibraryCase& lib : kLibraries) {
        SCOPED_TRACE(lib.name);
        // The code of a created object lives in this library, so the objects below are temporaries
        // that are gone before it leaves scope.
        const test::ComponentLibrary library(test::appLibrary(QLatin1String(lib.name)));
        ASSERT_TRUE(library) << library.error().toStdString();
        const entry::CreateObject create = library.createObject();
        ASSERT_NE(create, nullptr);

        EXPECT_EQ(create(lib.clsid, nullptr), nullptr) << "no object without services";
        EXPECT_EQ(create(nullptr, &services), nullptr);
        for (const LibraryCase& other : kLibraries) {
            // Both references point into the same array, so comparing addresses is enough to skip
            // the library's own row.
            if (&other == &lib) continue;
            EXPECT_EQ(create(other.clsid, &services), nullptr) << other.name;
        }
        if (lib.quietToCreate) {
            EXPECT_TRUE(ComPtr<>(create(lib.clsid, &services)));
            const QByteArray lower = QByteArray(lib.clsid).toLower();
            EXPECT_TRUE(ComPtr<>(create(lower.constData(), &services)))
                << "identifiers match ignoring case";
        }
    }
}

TEST(ComponentEntry, RegistrationWithoutAContextFailsAndWithOneRoundTrips)
{
    // Keeps both databases in a temporary directory. It is declared before the registry, so it is
    // removed only after the registry is destroyed.
    QTemporaryDir dir;
    SqliteRegistry registry(dir.filePath(QStringLiteral("user.db")),
                            dir.filePath(QStringLiteral("machine.db")));
    for (const LibraryCase& lib : kLibraries) {
        SCOPED_TRACE(lib.name);
        const test::ComponentLibrary library(test::appLibrary(QLatin1String(lib.name)));
        ASSERT_TRUE(library) << library.error().toStdString();
        // The entries are called directly here, because the registerServer helper takes a registry
        // and could not pass a null context. Any result other than 0 means failure.
        EXPECT_NE(library.resolve<entry::RegisterServer>(entry::kRegisterServer)(nullptr), 0);
        EXPECT_NE(library.resolve<entry::UnregisterServer>(entry::kUnregisterServer)(nullptr), 0);

        const QString clsidKey = QStringLiteral("CLSID\\") + QLatin1String(lib.clsid);
        // Each library is unregistered again before the next one is loaded, so the nine rows can
        // share one registry. The key must be there in between and gone afterwards.
        ASSERT_EQ(library.registerServer(registry), 0);
        EXPECT_TRUE(registry.keyExists(RegRoot::ClassesRoot, clsidKey));
        ASSERT_EQ(library.unregisterServer(registry), 0);
        EXPECT_FALSE(registry.keyExists(RegRoot::ClassesRoot, clsidKey));
    }
}

} // namespace
} // namespace pandrel
