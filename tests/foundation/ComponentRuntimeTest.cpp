/*
 * Runs the component runtime from registration to final release on fixture libraries. The
 * pandrel-regsvr tool, started as a separate process, writes the class keys into two database
 * files in a temporary directory, and a DlComponentRuntime inside the test reads the same files to
 * find and load a library. SetUp registers the fixture before each test, and runtime() opens the
 * files only on first use, so a test can change the registration first.
 */
#include "fixtures/FixtureComponent.h"
#include "platform/runtime/DlComponentRuntime.h"
#include "platform/sqlite/SqliteRegistry.h"
#include "support/LogCapture.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <functional>
#include <memory>
#include <sys/stat.h>

using namespace pandrel;

namespace {

const QString kFixture =
    QStringLiteral(PANDREL_TEST_BINDIR "/fixtures/libpandrel_fixture_component.so");
// Loads as a library but has neither the create entry nor the two registration entries, which
// gives the error cases something to fail on.
const QString kNoEntry =
    QStringLiteral(PANDREL_TEST_BINDIR "/fixtures/libpandrel_fixture_noentry.so");

struct ToolRun {
    // Stays -1 when the tool did not end normally, so it cannot be mistaken for success or for an
    // exit code of the tool.
    int exitCode = -1;
    QString stderrText;
};

class ComponentRuntimeTest : public ::testing::Test {
protected:
    // Both paths must name the files the tool writes under the directories that regsvr() passes to
    // it; otherwise the runtime would read an empty registration.
    QString userHive() const { return m_dir.filePath(QStringLiteral("user/user-hive.db")); }
    QString machineHive() const
    {
        return m_dir.filePath(QStringLiteral("machine/machine-hive.db"));
    }

    ToolRun regsvr(const QStringList& args)
    {
        QProcess process;
        // Starts from the full environment, so the tool keeps the settings it needs to run, and
        // only redirects the two registry directories.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PANDREL_USER_DIR"), m_dir.filePath(QStringLiteral("user")));
        env.insert(QStringLiteral("PANDREL_MACHINE_DIR"),
                   m_dir.filePath(QStringLiteral("machine")));
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(PANDREL_APPDIR "/pandrel-regsvr"), args);
        // A tool that cannot start or takes longer than 30 seconds gives the default result, with
        // exit code -1 and no text.
        if (!process.waitForFinished(30000)) return {};
        // QProcess gives a meaningful exit code only after a normal exit, so a crash is turned
        // into -1.
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                QString::fromUtf8(process.readAllStandardError())};
    }

    void SetUp() override { ASSERT_EQ(regsvr({kFixture}).exitCode, 0); }

    // Asks the loaded fixture how many of its objects have had their final release. RTLD_NOLOAD
    // never loads the library, so the result is -1 until the runtime has created something from
    // it. The dlclose gives back only the reference taken here.
    int finalReleases()
    {
        // The runtime loaded the library; opening it again yields the same copy.
        void* handle = ::dlopen(QFile::encodeName(kFixture).constData(), RTLD_NOW | RTLD_NOLOAD);
        if (!handle) return -1;
        auto count = reinterpret_cast<fixture::FinalReleaseCount>(
            ::dlsym(handle, fixture::kFinalReleaseCountEntry));
        const int result = count ? count() : -1;
        ::dlclose(handle);
        return result;
    }

    // Declaration order matters: members are destroyed from the last to the first, so the runtime
    // goes before the registry it refers to, and the directory goes after both.
    QTemporaryDir m_dir;
    std::unique_ptr<SqliteRegistry> m_registry;
    std::unique_ptr<DlComponentRuntime> m_runtime;

    DlComponentRuntime& runtime()
    {
        // Made on first use, so in each test it comes after the registration in SetUp and after
        // any changes the test makes before its first call.
        if (!m_runtime) {
            m_registry = std::make_unique<SqliteRegistry>(userHive(), machineHive());
            m_runtime = std::make_unique<DlComponentRuntime>(*m_registry);
        }
        return *m_runtime;
    }
};

TEST_F(ComponentRuntimeTest, RegistrationWritesTheClassKeys)
{
    SqliteRegistry registry(userHive(), machineHive());
    const QString classKey = QStringLiteral("CLSID\\") + QLatin1String(fixture::kThingClsid);
    EXPECT_EQ(
        registry
            .value(RegRoot::ClassesRoot, QStringLiteral("PandrelFixture.Thing\\Clsid"), QString())
            ->text,
        QLatin1String(fixture::kThingClsid));
    EXPECT_EQ(
        registry
            .value(RegRoot::ClassesRoot, classKey + QStringLiteral("\\InprocServer32"), QString())
            ->text,
        kFixture);
    // The lower-case program name still finds the class, so the lookup ignores case.
    EXPECT_EQ(runtime().clsidForProgId(QStringLiteral("pandrelfixture.thing")),
              QLatin1String(fixture::kThingClsid));
    EXPECT_FALSE(runtime().isControlClass(QLatin1String(fixture::kThingClsid)));
    EXPECT_TRUE(runtime().isControlClass(QLatin1String(fixture::kPanelClsid)));
}

TEST_F(ComponentRuntimeTest, CreatedByProgIdOrClsidAndFinalReleaseRunsOnce)
{
    const auto byProgId = [this] {
        return runtime().createByProgId(QLatin1String(fixture::kThingProgId));
    };
    const auto byClsid = [this] {
        // The lower-case identifier must create the object just as the registered spelling does.
        return runtime().createByClsid(QString::fromLatin1(fixture::kThingClsid).toLower());
    };
    // The two lambdas have different types, so std::function gives the list one common type.
    for (const auto& create :
         {std::function<ComPtr<>()>(byProgId), std::function<ComPtr<>()>(byClsid)}) {
        ComPtr<> object = create();
        ASSERT_TRUE(object);
        auto* thing = object.as<fixture::IFixtureThing>(fixture::IID_IFixtureThing);
        ASSERT_NE(thing, nullptr);
        // The object must have been handed the same runtime that created it.
        EXPECT_EQ(thing->runtimeSeen(), static_cast<const void*>(&runtime()));

        // Read after the object is made, because the library has to be loaded by then. The count
        // carries on into the second round, so only differences are compared.
        const int before = finalReleases();
        ASSERT_GE(before, 0);
        ComPtr<> copy = object;
        // Two pointers share the object: dropping the first leaves the count alone, dropping the
        // second raises it by one, and resetting the empty pointer again changes nothing.
        object.reset();
        EXPECT_EQ(finalReleases(), before);
        copy.reset();
        EXPECT_EQ(finalReleases(), before + 1);
        copy.reset();
        EXPECT_EQ(finalReleases(), before + 1);
    }
}

TEST_F(ComponentRuntimeTest, MissingClassLibraryOrEntryFailsCleanly)
{
    SqliteRegistry registry(userHive(), machineHive());
    // Writes the key directly, without the tool, so that a class can point to a library that is
    // absent or unsuitable.
    const auto registerAt = [&registry](const QString& clsid, const QString& library) {
        const QString key = QStringLiteral("CLSID\\") + clsid + QStringLiteral("\\InprocServer32");
        registry.createKey(RegRoot::ClassesRoot, key);
        RegValue path;
        path.text = library;
        registry.setValue(RegRoot::ClassesRoot, key, QString(), path);
    };
    const QString missingLib = QStringLiteral("{11111111-2222-3333-4444-000000000001}");
    const QString noEntry = QStringLiteral("{11111111-2222-3333-4444-000000000002}");
    const QString relative = QStringLiteral("{11111111-2222-3333-4444-000000000003}");
    const QString unknownToLib = QStringLiteral("{11111111-2222-3333-4444-000000000004}");
    registerAt(missingLib, m_dir.filePath(QStringLiteral("gone.so")));
    registerAt(noEntry, kNoEntry);
    registerAt(relative, QStringLiteral("libpandrel_fixture_component.so"));
    // The library itself is fine, but it does not know this identifier, so the failure comes from
    // its create entry.
    registerAt(unknownToLib, kFixture);

    test::LogCapture log;
    // The second round repeats each failure, so a reason logged on every attempt would be counted
    // twice below.
    for (int attempt = 0; attempt < 2; ++attempt) {
        for (const QString& clsid : {missingLib, noEntry, relative, unknownToLib,
                                     QStringLiteral("{99999999-2222-3333-4444-000000000000}"),
                                     QString(), QStringLiteral("..\\x")})
            EXPECT_FALSE(runtime().createByClsid(clsid)) << clsid.toStdString();
        for (const QString& progId : {QStringLiteral("Nobody.Here"), QString()})
            EXPECT_FALSE(runtime().createByProgId(progId)) << progId.toStdString();
    }

    // Each failure says why, once, naming what failed.
    const QStringList said = log.texts("pandrel.runtime");
    const std::pair<QString, const char*> reasons[] = {
        {m_dir.filePath(QStringLiteral("gone.so")), "cannot load"},
        {kNoEntry, "has no PandrelCreateObject"},
        {relative, "not an absolute path"},
        {unknownToLib, "does not make this class"},
        {QStringLiteral("Nobody.Here"), "no class is registered"},
    };
    for (const auto& [what, why] : reasons) {
        const QStringList lines = said.filter(what).filter(QLatin1String(why));
        EXPECT_EQ(lines.size(), 1) << why << "\n" << said.join(QLatin1Char('\n')).toStdString();
    }
    // The total leaves room for these five lines only. The unregistered, empty and malformed
    // identifiers and the empty program name must therefore fail without a message.
    EXPECT_EQ(said.size(), int(std::size(reasons))) << said.join(QLatin1Char('\n')).toStdString();
}

TEST_F(ComponentRuntimeTest, UnregistrationRemovesTheClasses)
{
    // The classes are removed before the first call of runtime(), so it starts from files that no
    // longer hold them.
    ASSERT_EQ(regsvr({QStringLiteral("-u"), kFixture}).exitCode, 0);
    EXPECT_FALSE(runtime().createByProgId(QLatin1String(fixture::kThingProgId)));
    EXPECT_FALSE(runtime().createByClsid(QLatin1String(fixture::kPanelClsid)));
    EXPECT_TRUE(runtime().clsidForProgId(QLatin1String(fixture::kThingProgId)).isEmpty());
}

TEST_F(ComponentRuntimeTest, RegistrationToolRefusesWhatItCannotRun)
{
    // Each row needs its own message as well as a failing exit code, so a tool that fails for
    // another reason does not pass. The README exists but is no library, so it gets a different
    // message from the absent file.
    const struct {
        QStringList args;
        const char* message;
    } cases[] = {
        {{kNoEntry}, "has no PandrelRegisterServer"},
        {{QStringLiteral("-u"), kNoEntry}, "has no PandrelUnregisterServer"},
        {{m_dir.filePath(QStringLiteral("absent.so"))}, "no such library"},
        {{QStringLiteral(PANDREL_SOURCE_DIR "/README.md")}, "cannot load"},
        {{}, "usage"},
    };
    for (const auto& c : cases) {
        const ToolRun run = regsvr(c.args);
        EXPECT_NE(run.exitCode, 0) << c.message;
        EXPECT_TRUE(run.stderrText.contains(QLatin1String(c.message)))
            << run.stderrText.toStdString();
    }
}

TEST_F(ComponentRuntimeTest, RegistrationIntoAHiveTheUserMayNotWriteFails)
{
    ASSERT_EQ(regsvr({QStringLiteral("-u"), kFixture}).exitCode, 0);
    // The fixture is unregistered first and the machine file is then made read-only, so if the
    // class can be created at the end, the refused registration must have left something behind.
    ASSERT_EQ(::chmod(QFile::encodeName(machineHive()).constData(), 0444), 0);
    const ToolRun run = regsvr({kFixture});
    // Asks for exactly 1, because -1 would mean that the tool crashed or never finished.
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.stderrText.contains(QLatin1String("registration")))
        << run.stderrText.toStdString();
    EXPECT_FALSE(runtime().createByProgId(QLatin1String(fixture::kThingProgId)));
}

} // namespace
