// The browser version the installation records and the resident program reads.
#include "browserintegration/BrowserVersion.h"
#include "common/RegMod.h"
#include "platform/sqlite/SqliteRegistry.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace pandrel {
namespace {

// The key is written out here instead of being asked of BrowserVersion, so record() and read() are
// held to this exact place in the machine hive.
const QString kBrowserKey =
    QStringLiteral("Software\\Microsoft\\Internet Explorer\\ActiveX Compatibility");

class BrowserVersionTest : public ::testing::Test {
protected:
    QTemporaryDir m_dir;
    // Members are built in the order they stand: the directory first, then the registry whose two
    // files lie in it, then the RegMod over that registry.
    SqliteRegistry m_registry{m_dir.filePath(QStringLiteral("u.db")),
                              m_dir.filePath(QStringLiteral("m.db"))};
    RegMod m_reg{m_registry};
};

TEST_F(BrowserVersionTest, InstallationRecordsAVersionWhoseLeadingNumberIsFive)
{
    ASSERT_TRUE(BrowserVersion::record(m_registry));
    const auto v = m_registry.value(RegRoot::LocalMachine, kBrowserKey, QStringLiteral("Version"));
    ASSERT_TRUE(v);
    EXPECT_EQ(v->type, RegType::String);
    // section(0, 0) keeps what stands before the first dot, or the whole text if there is none.
    // "5.00" passes as "5", while "50.1" would give "50" and fail.
    EXPECT_EQ(v->text.section(QLatin1Char('.'), 0, 0), QStringLiteral("5"));
}

TEST_F(BrowserVersionTest, BrowserVersionAsTextNumberOrNothing)
{
    // Neither the key nor the value exists yet. An absent version counts as 0.0, so a caller can
    // compare numbers without asking first whether there is one.
    EXPECT_EQ(RegMod::leadingNumber(BrowserVersion::read(m_registry)), 0.0);
    ASSERT_EQ(m_reg.createKey(RegRoot::LocalMachine, kBrowserKey), RegStatus::Ok);
    // The key alone, without a Version value in it, must read the same as no key at all.
    EXPECT_EQ(RegMod::leadingNumber(BrowserVersion::read(m_registry)), 0.0);

    ASSERT_EQ(m_reg.setMachineValue(kBrowserKey, QStringLiteral("Version"),
                                    QStringLiteral("5.00.2919.6307"), RegMod::REG_SZ),
              RegStatus::Ok);
    EXPECT_EQ(BrowserVersion::read(m_registry)->text, QStringLiteral("5.00.2919.6307"));
    // A text with several dots is no plain decimal, so the test asks only for a number from 5 up
    // to but not including 6.
    EXPECT_GE(RegMod::leadingNumber(BrowserVersion::read(m_registry)), 5.0);
    EXPECT_LT(RegMod::leadingNumber(BrowserVersion::read(m_registry)), 6.0);

    // The name is in lower case on purpose: value names ignore case, so this replaces the string
    // above instead of standing beside it. The text "6" is stored as a number because of
    // REG_DWORD.
    ASSERT_EQ(m_reg.setMachineValue(kBrowserKey, QStringLiteral("version"), QStringLiteral("6"),
                                    RegMod::REG_DWORD),
              RegStatus::Ok);
    EXPECT_EQ(BrowserVersion::read(m_registry)->type, RegType::Dword);
    EXPECT_EQ(RegMod::leadingNumber(BrowserVersion::read(m_registry)), 6.0);
}

// Reading needs no write access: a user who may not change the machine hive
// still sees the browser's version.
TEST_F(BrowserVersionTest, BrowserVersionReadsFromAMachineHiveTheUserMayNotWrite)
{
    ASSERT_EQ(m_reg.createKey(RegRoot::LocalMachine, kBrowserKey), RegStatus::Ok);
    ASSERT_EQ(m_reg.setMachineValue(kBrowserKey, QStringLiteral("Version"), QStringLiteral("5.5"),
                                    RegMod::REG_SZ),
              RegStatus::Ok);
    // The mode changes only after the version is written, since the same file could not take the
    // value afterwards.
    ASSERT_EQ(::chmod(QFile::encodeName(m_dir.filePath(QStringLiteral("m.db"))).constData(), 0444),
              0);
    // A second registry is opened on the same files because m_registry opened the machine file
    // while it was still writable.
    SqliteRegistry registry(m_dir.filePath(QStringLiteral("u.db")),
                            m_dir.filePath(QStringLiteral("m.db")));
    RegMod reg(registry);
    EXPECT_DOUBLE_EQ(RegMod::leadingNumber(BrowserVersion::read(registry)), 5.5);
    // The refusal must come back as a status, so that a caller can tell a missing right from a
    // successful write.
    EXPECT_EQ(reg.setMachineValue(kBrowserKey, QStringLiteral("Version"), QStringLiteral("6"),
                                  RegMod::REG_SZ),
              RegStatus::AccessDenied);
}

} // namespace
} // namespace pandrel
