/*
 * Tests SqliteRegistry, which keeps a registry-like tree of keys and values in two SQLite files.
 * Users lives in the user hive, while LocalMachine and ClassesRoot share the machine hive. Tests
 * reopen the registry when a result has to come from disk, and change file modes or contents to
 * see how it copes. Failures are reported as RegStatus values, and reading from an absent hive
 * looks like reading an empty one.
 */
#include "platform/sqlite/SqliteRegistry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <sys/stat.h>

using namespace pandrel;

namespace {

// Leaves the type at RegValue's default and sets the text alone.
RegValue text(const QString& value)
{
    RegValue v;
    v.text = value;
    return v;
}

RegValue dword(std::uint32_t value)
{
    RegValue v;
    v.type = RegType::Dword;
    v.dword = value;
    return v;
}

// Returns 0 when the file cannot be examined, which matches none of the expected modes and so
// fails the comparison.
unsigned modeOf(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return 0;
    return st.st_mode & 0777;
}

class RegistryTest : public ::testing::Test {
protected:
    // Neither hive's folder exists at first, so the registry has to create them when it first
    // writes.
    QString userHive() const { return m_dir.filePath(QStringLiteral("user/user-hive.db")); }
    QString machineDir() const { return m_dir.filePath(QStringLiteral("machine")); }
    QString machineHive() const { return machineDir() + QStringLiteral("/machine-hive.db"); }
    // Gives a new instance on the same two files, so a test can look at what an earlier one left
    // on disk.
    std::unique_ptr<SqliteRegistry> open()
    {
        return std::make_unique<SqliteRegistry>(userHive(), machineHive());
    }
    // Runs before the members are destroyed, in time for QTemporaryDir to delete the contents. In
    // tests without a machine folder the call fails, which does no harm.
    void TearDown() override
    {
        // Folders made read-only by a test must not stop the clean-up.
        ::chmod(QFile::encodeName(machineDir()).constData(), 0755);
    }

    QTemporaryDir m_dir;
};

TEST_F(RegistryTest, ValuesRoundTripExactly)
{
    const QString key = QStringLiteral(".DEFAULT\\Software\\Test");
    // The edges of what a value can hold: a null at the end that must not be cut off, an empty
    // text that must still count as present, the unnamed default value, and both ends of the
    // unsigned 32-bit range.
    const struct {
        const char* name;
        RegValue value;
    } cases[] = {
        {"Greeting", text(QStringLiteral("在弹出菜单中选择资料填写表格"))},
        {"WithNull", text(QStringLiteral("abc") + QChar(0))},
        {"Empty", text(QString())},
        {"", text(QStringLiteral("default value"))},
        {"Zero", dword(0)},
        {"Max", dword(0xFFFFFFFFu)},
    };
    {
        // This instance is gone at the end of the block, so the reads below are answered from the
        // file.
        auto registry = open();
        ASSERT_EQ(registry->createKey(RegRoot::Users, key), RegStatus::Ok);
        for (const auto& c : cases)
            ASSERT_EQ(registry->setValue(RegRoot::Users, key, QString::fromLatin1(c.name), c.value),
                      RegStatus::Ok);
    }
    auto registry = open();
    for (const auto& c : cases) {
        const auto read = registry->value(RegRoot::Users, key, QString::fromLatin1(c.name));
        ASSERT_TRUE(read.has_value()) << c.name;
        EXPECT_EQ(read->type, c.value.type) << c.name;
        EXPECT_EQ(read->text, c.value.text) << c.name;
        // Compared for texts as well: the field a type does not use must come back at its default.
        EXPECT_EQ(read->dword, c.value.dword) << c.name;
    }
}

TEST_F(RegistryTest, NamesMatchIgnoringCaseAndKeepTheirCreationCase)
{
    auto registry = open();
    // Creates the missing parents too. The next call finds them under another spelling and adds
    // just "Other", leaving "Software" and "Pandrel" as first written.
    ASSERT_EQ(registry->createKey(RegRoot::LocalMachine, QStringLiteral("Software\\Pandrel\\Sub")),
              RegStatus::Ok);
    ASSERT_EQ(
        registry->createKey(RegRoot::LocalMachine, QStringLiteral("SOFTWARE\\pandrel\\Other")),
        RegStatus::Ok);
    ASSERT_EQ(registry->setValue(RegRoot::LocalMachine, QStringLiteral("software\\PANDREL"),
                                 QStringLiteral("Version"), text(QStringLiteral("1"))),
              RegStatus::Ok);
    // Replaces the value written as "Version": the content becomes "2", the name keeps its first
    // spelling, and no second entry appears.
    ASSERT_EQ(registry->setValue(RegRoot::LocalMachine, QStringLiteral("Software\\Pandrel"),
                                 QStringLiteral("VERSION"), text(QStringLiteral("2"))),
              RegStatus::Ok);
    EXPECT_TRUE(
        registry->keyExists(RegRoot::LocalMachine, QStringLiteral("SOFTWARE\\PANDREL\\SUB")));
    EXPECT_EQ(registry
                  ->value(RegRoot::LocalMachine, QStringLiteral("Software\\Pandrel"),
                          QStringLiteral("version"))
                  ->text,
              QStringLiteral("2"));
    // "Sub" was created first, yet "Other" comes first in the list.
    EXPECT_EQ(registry->subKeys(RegRoot::LocalMachine, QStringLiteral("software\\pandrel")),
              (QStringList{QStringLiteral("Other"), QStringLiteral("Sub")}));
    // The empty path means the root itself.
    EXPECT_EQ(registry->subKeys(RegRoot::LocalMachine, QString()),
              QStringList{QStringLiteral("Software")});
    EXPECT_EQ(registry->valueNames(RegRoot::LocalMachine, QStringLiteral("Software\\Pandrel")),
              QStringList{QStringLiteral("Version")});
}

TEST_F(RegistryTest, RootsAreSeparateAndLiveInTheirHives)
{
    auto registry = open();
    const QString key = QStringLiteral("Software\\Same");
    const RegRoot roots[] = {RegRoot::Users, RegRoot::LocalMachine, RegRoot::ClassesRoot};
    for (RegRoot root : roots) {
        ASSERT_EQ(registry->createKey(root, key), RegStatus::Ok);
        // The same key in each root holds that root's name, so a mix-up between roots would show
        // in the text read back.
        ASSERT_EQ(registry->setValue(root, key, QString(), text(SqliteRegistry::rootName(root))),
                  RegStatus::Ok);
    }
    for (RegRoot root : roots)
        EXPECT_EQ(registry->value(root, key, QString())->text, SqliteRegistry::rootName(root));
    // One file removed takes two roots with it, which proves that LocalMachine and ClassesRoot
    // share it while Users is stored elsewhere.
    ASSERT_TRUE(QFile::remove(machineHive()));
    // A new instance, because the old one may still hold the removed file open, and on POSIX
    // systems that keeps its contents alive.
    auto fresh = open();
    EXPECT_TRUE(fresh->keyExists(RegRoot::Users, key));
    EXPECT_FALSE(fresh->keyExists(RegRoot::LocalMachine, key));
    EXPECT_FALSE(fresh->keyExists(RegRoot::ClassesRoot, key));
}

TEST_F(RegistryTest, WritesIntoAMissingKeyDoNothing)
{
    auto registry = open();
    EXPECT_EQ(registry->setValue(RegRoot::Users, QStringLiteral("Nowhere\\Key"),
                                 QStringLiteral("v"), text(QStringLiteral("x"))),
              RegStatus::NotFound);
    EXPECT_FALSE(registry->keyExists(RegRoot::Users, QStringLiteral("Nowhere\\Key")));
    EXPECT_FALSE(
        registry->value(RegRoot::Users, QStringLiteral("Nowhere\\Key"), QStringLiteral("v")));
    // The refused write must not even leave an empty hive file behind.
    EXPECT_FALSE(QFileInfo::exists(userHive()));
}

TEST_F(RegistryTest, DeleteKeyTakesSubkeysButNotNamesSharingAPrefix)
{
    auto registry = open();
    // "A\BC" starts with the same letters as "A\B" but is no child of it. "A\B]" is the sharper
    // case: in ASCII "]" comes directly after the backslash, so the name sorts right behind the
    // children of "A\B" and would be caught by a range that reaches one too far.
    for (const char* key : {"A\\B\\C", "A\\B\\D", "A\\BC", "A\\B]"}) {
        ASSERT_EQ(registry->createKey(RegRoot::ClassesRoot, QString::fromLatin1(key)),
                  RegStatus::Ok);
        ASSERT_EQ(registry->setValue(RegRoot::ClassesRoot, QString::fromLatin1(key), QString(),
                                     text(QString::fromLatin1(key))),
                  RegStatus::Ok);
    }
    // Given in lower case, since deleting ignores case like the lookups do.
    EXPECT_EQ(registry->deleteKey(RegRoot::ClassesRoot, QStringLiteral("a\\b")), RegStatus::Ok);
    EXPECT_FALSE(registry->keyExists(RegRoot::ClassesRoot, QStringLiteral("A\\B")));
    EXPECT_FALSE(registry->value(RegRoot::ClassesRoot, QStringLiteral("A\\B\\C"), QString()));
    EXPECT_TRUE(registry->keyExists(RegRoot::ClassesRoot, QStringLiteral("A\\BC")));
    EXPECT_TRUE(registry->value(RegRoot::ClassesRoot, QStringLiteral("A\\B]"), QString()));
    EXPECT_EQ(registry->deleteKey(RegRoot::ClassesRoot, QStringLiteral("A\\B")),
              RegStatus::NotFound);
    // The key outlived its neighbour with its value intact. A second removal finds nothing and
    // says so.
    EXPECT_EQ(registry->deleteValue(RegRoot::ClassesRoot, QStringLiteral("A\\BC"), QString()),
              RegStatus::Ok);
    EXPECT_EQ(registry->deleteValue(RegRoot::ClassesRoot, QStringLiteral("A\\BC"), QString()),
              RegStatus::NotFound);
}

// Permission bits decide, for root too, so this case means the same under
// any account.
TEST_F(RegistryTest, ReadOnlyMachineHiveRefusesWritesButStillReads)
{
    const QString key =
        QStringLiteral("Software\\Microsoft\\Internet Explorer\\ActiveX Compatibility");
    {
        // Closed before the mode changes, so that the next instance meets the file already
        // read-only.
        auto registry = open();
        ASSERT_EQ(registry->createKey(RegRoot::LocalMachine, key), RegStatus::Ok);
        ASSERT_EQ(registry->setValue(RegRoot::LocalMachine, key, QStringLiteral("Version"),
                                     text(QStringLiteral("5.00.2919.6307"))),
                  RegStatus::Ok);
    }
    // The folder stays writable; the mode of the file alone must be enough to refuse.
    ASSERT_EQ(::chmod(QFile::encodeName(machineHive()).constData(), 0444), 0);
    auto registry = open();
    EXPECT_EQ(registry->value(RegRoot::LocalMachine, key, QStringLiteral("Version"))->text,
              QStringLiteral("5.00.2919.6307"));
    EXPECT_EQ(registry->setValue(RegRoot::LocalMachine, key, QStringLiteral("Version"),
                                 text(QStringLiteral("9"))),
              RegStatus::AccessDenied);
    // Another root but the same file, so it is refused as well.
    EXPECT_EQ(registry->createKey(RegRoot::ClassesRoot, QStringLiteral("X")),
              RegStatus::AccessDenied);
    EXPECT_EQ(registry->deleteKey(RegRoot::LocalMachine, key), RegStatus::AccessDenied);
    // None of the refused calls may have changed the value in passing.
    EXPECT_EQ(registry->value(RegRoot::LocalMachine, key, QStringLiteral("Version"))->text,
              QStringLiteral("5.00.2919.6307"));
    // The per-user hive is untouched by that.
    EXPECT_EQ(registry->createKey(RegRoot::Users, QStringLiteral("X")), RegStatus::Ok);
}

TEST_F(RegistryTest, MissingMachineHiveInAReadOnlyFolder)
{
    ASSERT_TRUE(QDir().mkpath(machineDir()));
    // Without write permission on the folder no hive can be created in it, though the folder can
    // still be searched.
    ASSERT_EQ(::chmod(QFile::encodeName(machineDir()).constData(), 0555), 0);
    auto registry = open();
    // A missing hive answers like an empty one and gives no error. Just the attempt to write finds
    // out that access is denied.
    EXPECT_FALSE(registry->keyExists(RegRoot::LocalMachine, QStringLiteral("Software")));
    EXPECT_FALSE(registry->value(RegRoot::ClassesRoot, QStringLiteral("X"), QString()));
    EXPECT_EQ(registry->createKey(RegRoot::LocalMachine, QStringLiteral("Software")),
              RegStatus::AccessDenied);
    EXPECT_FALSE(QFileInfo::exists(machineHive()));
}

TEST_F(RegistryTest, HiveFilesGetTheirModes)
{
    auto registry = open();
    // A hive file appears with the first write to it, so one key goes into each of the two files;
    // ClassesRoot stands for the machine hive.
    ASSERT_EQ(registry->createKey(RegRoot::Users, QStringLiteral("A")), RegStatus::Ok);
    ASSERT_EQ(registry->createKey(RegRoot::ClassesRoot, QStringLiteral("A")), RegStatus::Ok);
    EXPECT_EQ(modeOf(userHive()), 0600u);
    // Other accounts may read the machine hive but not change it, while the user hive above is
    // closed to them.
    EXPECT_EQ(modeOf(machineHive()), 0644u);
    EXPECT_EQ(modeOf(machineDir()), 0755u);
}

TEST_F(RegistryTest, DamagedUserHiveIsMovedAside)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(userHive()).absolutePath()));
    QFile junk(userHive());
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    // Long enough to be more than a stub, and without the header a SQLite file starts with.
    junk.write(QByteArray(3000, 'j'));
    junk.close();
    auto registry = open();
    // The junk neither stops the registry nor shows through: the hive counts as empty, and the
    // create that follows works in a new file.
    EXPECT_FALSE(registry->keyExists(RegRoot::Users, QStringLiteral("A")));
    EXPECT_EQ(registry->createKey(RegRoot::Users, QStringLiteral("A")), RegStatus::Ok);
    EXPECT_TRUE(registry->keyExists(RegRoot::Users, QStringLiteral("A")));
    // The damaged file is kept under a new name with a varying ending, hence the pattern. Exactly
    // one copy means that the later calls did not move the fresh hive aside too.
    EXPECT_EQ(QDir(QFileInfo(userHive()).absolutePath())
                  .entryList({QStringLiteral("user-hive.db.damaged-*")}, QDir::Files)
                  .size(),
              1);
}

} // namespace
