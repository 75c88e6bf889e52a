/*
 * Tests RegMod, the layer that turns texts and numeric type codes into registry values, on top of
 * a SqliteRegistry in a temporary folder. Some checks go round RegMod and use the registry
 * directly, to see what is really stored or to plant values that RegMod would write differently.
 * The static helpers for leading numbers and identifiers need no registry and are tested without
 * the fixture.
 */
#include "common/RegMod.h"
#include "platform/sqlite/SqliteRegistry.h"

#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace pandrel;

namespace {

class RegModTest : public ::testing::Test {
protected:
    QTemporaryDir m_dir;
    // Members are built in this order and destroyed in reverse: the registry needs the folder's
    // path, RegMod needs the registry, and the folder is deleted last.
    SqliteRegistry m_registry{m_dir.filePath(QStringLiteral("u.db")),
                              m_dir.filePath(QStringLiteral("m.db"))};
    RegMod m_reg{m_registry};
};

TEST(RegModLeadingNumber, TakesTheDecimalNumberAtTheStart)
{
    // Reading stops at the first character that cannot continue the number: "5.00.2919.6307" gives
    // 5.00 at its second dot and "5.5beta" gives 5.5. With no number at the start, as in "abc5",
    // the result is 0. Leading blanks are skipped.
    const struct {
        const char* text;
        double number;
    } cases[] = {
        {"5.00.2919.6307", 5.0},
        {"5", 5.0},
        {"6.0", 6.0},
        {"5.5beta", 5.5},
        {"11.0.9600.16428", 11.0},
        {"4.72", 4.72},
        {"", 0.0},
        {"abc5", 0.0},
        {".5", 0.5},
        {"  7", 7.0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(RegMod::leadingNumber(QString::fromLatin1(c.text)), c.number) << c.text;
}

TEST_F(RegModTest, TextIsStoredWithItsNullAndReadWithoutOne)
{
    const QString key = QStringLiteral(".DEFAULT\\Software\\Test");
    const QString chinese = QStringLiteral("在弹出菜单中选择资料填写表格");
    ASSERT_EQ(m_reg.createKey(RegRoot::Users, key), RegStatus::Ok);
    ASSERT_EQ(m_reg.setUsersValue(key, QStringLiteral("Greeting"), chinese, RegMod::REG_SZ),
              RegStatus::Ok);
    // Read from the registry itself, where the null added by setUsersValue() is still part of the
    // text.
    EXPECT_EQ(m_registry.value(RegRoot::Users, key, QStringLiteral("Greeting"))->text,
              chinese + QChar(0));
    EXPECT_EQ(m_reg.readText(RegRoot::Users, key, QStringLiteral("Greeting")), chinese);

    // Only one trailing null goes; text written without one stays whole.
    const struct {
        QString stored;
        QString read;
    } cases[] = {
        {QStringLiteral("abc"), QStringLiteral("abc")},
        {QStringLiteral("abc") + QChar(0), QStringLiteral("abc")},
        {QStringLiteral("abc") + QChar(0) + QChar(0), QStringLiteral("abc") + QChar(0)},
        {QString(QChar(0)), QString()},
    };
    for (const auto& c : cases) {
        // Stored past RegMod, so no null is added and the text has exactly the nulls given in the
        // case. Two nulls come back as one, and a lone null as empty text.
        RegValue raw;
        raw.text = c.stored;
        ASSERT_EQ(m_registry.setValue(RegRoot::Users, key, QStringLiteral("Raw"), raw),
                  RegStatus::Ok);
        EXPECT_EQ(m_reg.readValue(RegRoot::Users, key, QStringLiteral("Raw"))->text, c.read);
    }
}

TEST_F(RegModTest, WritesNeedAnExistingKeyAndAKnownType)
{
    // The key does not exist yet: the write is refused and, as the next check shows, does not
    // create it on the way.
    const QString key = QStringLiteral("Software\\Pandrel");
    EXPECT_EQ(m_reg.setMachineValue(key, QStringLiteral("A"), QStringLiteral("x"), RegMod::REG_SZ),
              RegStatus::NotFound);
    EXPECT_FALSE(m_registry.keyExists(RegRoot::LocalMachine, key));
    ASSERT_EQ(m_reg.createKey(RegRoot::LocalMachine, key), RegStatus::Ok);
    // The key exists from here on, so these two failures come from the type code 3 and from "x"
    // not being a number. Neither may leave a value behind.
    EXPECT_EQ(m_reg.setMachineValue(key, QStringLiteral("A"), QStringLiteral("x"), 3),
              RegStatus::Failed);
    EXPECT_EQ(
        m_reg.setMachineValue(key, QStringLiteral("A"), QStringLiteral("x"), RegMod::REG_DWORD),
        RegStatus::Failed);
    EXPECT_FALSE(m_reg.readValue(RegRoot::LocalMachine, key, QStringLiteral("A")));
    // A negative number is taken as its unsigned 32-bit pattern: -1 becomes 4294967296 - 1 =
    // 4294967295, which readText() gives back as decimal text.
    ASSERT_EQ(
        m_reg.setMachineValue(key, QStringLiteral("A"), QStringLiteral("-1"), RegMod::REG_DWORD),
        RegStatus::Ok);
    EXPECT_EQ(m_reg.readText(RegRoot::LocalMachine, key, QStringLiteral("A")),
              QStringLiteral("4294967295"));
    // Unlike SqliteRegistry, RegMod does not create keys under ClassesRoot.
    EXPECT_EQ(m_reg.createKey(RegRoot::ClassesRoot, key), RegStatus::Failed);
}

TEST(RegModIdentifier, NewIdentifiersAreDistinctRegistryTexts)
{
    const QRegularExpression form(
        QStringLiteral("^\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}$"));
    const QString first = RegMod::createIdentifier();
    const QString second = RegMod::createIdentifier();
    // 32 hexadecimal digits, four hyphens and two braces make 38.
    EXPECT_EQ(first.size(), 38);
    EXPECT_TRUE(form.match(first).hasMatch()) << first.toStdString();
    EXPECT_TRUE(form.match(second).hasMatch()) << second.toStdString();
    EXPECT_NE(first, second);
}

} // namespace
