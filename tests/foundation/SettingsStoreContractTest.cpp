// One suite of the settings store's rules, run against the real SQLite store
// and against the fake the other tests use, so the two cannot drift apart.
#include "common/SqliteSettingsStore.h"
#include "common/StoreLayout.h"
#include "fakes/FakeSettingsStore.h"
#include "platform/sodium/SodiumDataProtection.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>

namespace pandrel {
namespace {

// A store, and whatever it needs to stay alive.
class StoreUnderTest {
public:
    // The fixture owns its store through a unique_ptr to this base, so the destructor has to be
    // virtual for RealStore's and FakeStore's members to be released.
    virtual ~StoreUnderTest() = default;
    virtual ISettingsStore& store() = 0;
};

class RealStore final : public StoreUnderTest {
public:
    ISettingsStore& store() override { return m_store; }

private:
    // Member order matters here. The directory must exist before the key and database paths are
    // built from it, and the store takes m_protection. Destruction runs backwards, so the database
    // is closed before the directory is removed.
    QTemporaryDir m_dir;
    SodiumDataProtection m_protection{m_dir.filePath(QStringLiteral("key"))};
    SqliteSettingsStore m_store{m_dir.filePath(QStringLiteral("settings.db")), m_protection};
};

class FakeStore final : public StoreUnderTest {
public:
    ISettingsStore& store() override { return m_store; }

private:
    test::FakeSettingsStore m_store;
};

struct Flavour {
    const char* name;
    // A factory rather than a store: gtest keeps the parameter for the whole run, while each test
    // needs a new, empty store that it alone owns.
    std::function<std::unique_ptr<StoreUnderTest>()> make;
};

// gtest finds this by argument-dependent lookup when it prints a parameter. It must stay in the
// namespace of Flavour, or failures would show raw bytes instead of the name.
void PrintTo(const Flavour& flavour, std::ostream* os)
{
    *os << flavour.name;
}

class SettingsStoreContract : public ::testing::TestWithParam<Flavour> {
protected:
    // Runs before each test body, so no test sees names written by another.
    void SetUp() override { m_under = GetParam().make(); }
    ISettingsStore& store() { return m_under->store(); }
    // Reads the plain value under kApp. For a protected entry that is the stored form, not the
    // clear text; tests call protectedValue when they want the latter.
    QString get(const char* section, const char* key)
    {
        return store().value(kApp, QString::fromUtf8(section), QString::fromUtf8(key));
    }
    bool set(const char* section, const char* key, const QString& value)
    {
        return store().setValue(kApp, QString::fromUtf8(section), QString::fromUtf8(key), value);
    }

    std::unique_ptr<StoreUnderTest> m_under;
};

TEST_P(SettingsStoreContract, MissingNamesReadEmpty)
{
    EXPECT_EQ(get("WebInfo9", "1"), QString());
    // Qt compares a null and an empty string as equal, so these checks accept either.
    EXPECT_EQ(store().protectedValue(kApp, QStringLiteral("WebInfo9"), QStringLiteral("15")),
              QString());
    // The section and key now exist under kApp, so the read under "Other" comes back empty only if
    // the application is part of the name.
    ASSERT_TRUE(set("WebInfo1", "1", QStringLiteral("x")));
    EXPECT_EQ(
        store().value(QStringLiteral("Other"), QStringLiteral("WebInfo1"), QStringLiteral("1")),
        QString());
}

struct FoldCase {
    const char* written;
    const char* read;
    bool same;
};

TEST_P(SettingsStoreContract, NamesMatchIgnoringAsciiCaseOnly)
{
    // The false pairs differ by letters outside ASCII. A fold that covers Unicode, such as
    // QString::toLower, would merge "Ä" with "ä" and fail them. No read name equals one written by
    // an earlier case, so leftovers cannot give a false match.
    const FoldCase cases[] = {
        {"WebInfo", "webinfo", true}, {"DIFI16", "difi16", true}, {"Tag", "TAG", true},
        {"Ärger", "ärger", false},    {"Ωmega", "ωmega", false},  {"İd", "id", false},
        {"ǅx", "ǆx", false},
    };
    for (const FoldCase& c : cases) {
        const QString written = QString::fromUtf8(c.written);
        const QString read = QString::fromUtf8(c.read);
        // The same text serves as section and as key, so a true case passes only if both are
        // folded.
        ASSERT_TRUE(store().setValue(kApp, written, written, QStringLiteral("v")));
        EXPECT_EQ(store().value(kApp, read, read) == QStringLiteral("v"), c.same)
            << c.written << " / " << c.read;
        // The application name is folded too: the value written under kApp is found under
        // "mervale".
        EXPECT_EQ(store().value(QStringLiteral("mervale"), written, written), QStringLiteral("v"))
            << c.written;
    }
}

TEST_P(SettingsStoreContract, AWriteReplacesAndKeepsTheValueExactly)
{
    // Covers text outside ASCII, outer blanks with mixed case, a trailing separator and the empty
    // string.
    const QString values[] = {QStringLiteral("张三"), QStringLiteral(" Mixed Case "),
                              QStringLiteral("a|b|"), QString()};
    // All rounds use one key, so from the second on each write replaces a value. The last one puts
    // an empty string over "a|b|", which would expose a store that ignores empty writes.
    for (const QString& v : values) {
        ASSERT_TRUE(set("WebInfo1", "10", v));
        EXPECT_EQ(get("webinfo1", "10"), v);
    }
}

TEST_P(SettingsStoreContract, AProtectedValueReadsInClearOnlyThroughProtection)
{
    ASSERT_TRUE(store().setProtectedValue(kApp, QStringLiteral("WebInfo1"), QStringLiteral("15"),
                                          QStringLiteral("密码pw")));
    EXPECT_EQ(store().protectedValue(kApp, QStringLiteral("WEBINFO1"), QStringLiteral("15")),
              QStringLiteral("密码pw"));
    // The plain read must show that something is stored, yet not the clear text.
    EXPECT_FALSE(get("WebInfo1", "15").isEmpty());
    EXPECT_FALSE(get("WebInfo1", "15").contains(QStringLiteral("密码")));
    // A plain write replaces the protected value.
    ASSERT_TRUE(set("WebInfo1", "15", QStringLiteral("plain")));
    EXPECT_EQ(get("WebInfo1", "15"), QStringLiteral("plain"));
    // A value written plainly is not passed through as if it had been protected: the protected
    // read gives empty, not "plain".
    EXPECT_EQ(store().protectedValue(kApp, QStringLiteral("WebInfo1"), QStringLiteral("15")),
              QString());
}

TEST_P(SettingsStoreContract, DeletingASectionTakesItsProtectedValuesToo)
{
    ASSERT_TRUE(set("WebInfo2", "1", QStringLiteral("站")));
    ASSERT_TRUE(store().setProtectedValue(kApp, QStringLiteral("WebInfo2"), QStringLiteral("15"),
                                          QStringLiteral("pw")));
    ASSERT_TRUE(set("WebInfo1", "1", QStringLiteral("keep")));
    // Both names are spelled in another case than at the write, so deletion must fold names as
    // reading does.
    ASSERT_TRUE(store().deleteSection(QStringLiteral("MERVALE"), QStringLiteral("webinfo2")));
    EXPECT_EQ(get("WebInfo2", "1"), QString());
    EXPECT_EQ(get("WebInfo2", "15"), QString());
    EXPECT_EQ(store().protectedValue(kApp, QStringLiteral("WebInfo2"), QStringLiteral("15")),
              QString());
    EXPECT_EQ(get("WebInfo1", "1"), QStringLiteral("keep"));
}

TEST_P(SettingsStoreContract, DeletingTheApplicationLeavesOtherApplications)
{
    ASSERT_TRUE(set("Tag", "RegAlready", QStringLiteral("RegAlready")));
    ASSERT_TRUE(store().setProtectedValue(kApp, QStringLiteral("WebInfo1"), QStringLiteral("15"),
                                          QStringLiteral("pw")));
    // Same section and key as the kApp entry above, so the application name alone keeps this value
    // from being deleted.
    ASSERT_TRUE(store().setValue(QStringLiteral("Other"), QStringLiteral("Tag"),
                                 QStringLiteral("RegAlready"), QStringLiteral("x")));
    ASSERT_TRUE(store().deleteApplication(QStringLiteral("mervale")));
    EXPECT_EQ(get("Tag", "RegAlready"), QString());
    EXPECT_EQ(get("WebInfo1", "15"), QString());
    EXPECT_EQ(store().protectedValue(kApp, QStringLiteral("WebInfo1"), QStringLiteral("15")),
              QString());
    EXPECT_EQ(
        store().value(QStringLiteral("Other"), QStringLiteral("Tag"), QStringLiteral("RegAlready")),
        QStringLiteral("x"));
}

TEST_P(SettingsStoreContract, ABatchAppliesItsStepsInOrder)
{
    ASSERT_TRUE(set("WebInfo3", "1", QStringLiteral("old")));
    // The result depends on order. Slot 3 is deleted after "old" was stored and before its label
    // is written, so the label survives and "old" does not. Field 1 of slot 2 is written twice,
    // and "last" must win over "moved".
    ASSERT_TRUE(store().apply(kApp, {StoreLayout::writeField(2, 1, QStringLiteral("moved")),
                                     StoreLayout::writeField(2, 15, QStringLiteral("pw")),
                                     StoreLayout::deleteProfile(3),
                                     StoreLayout::writeCustomLabel(3, 16, QStringLiteral("新")),
                                     StoreLayout::writeField(2, 1, QStringLiteral("last"))}));
    EXPECT_EQ(StoreLayout::fieldValue(store(), 2, 1), QStringLiteral("last"));
    EXPECT_EQ(StoreLayout::fieldValue(store(), 2, 15), QStringLiteral("pw"));
    EXPECT_EQ(get("WebInfo3", "1"), QString());
    EXPECT_EQ(StoreLayout::customLabel(store(), 3, 16), QStringLiteral("新"));
}

// Each TEST_P above runs once per flavour. The last argument turns the flavour's name into the
// test's suffix, so names must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Stores, SettingsStoreContract,
    ::testing::Values(Flavour{"Sqlite", [] { return std::make_unique<RealStore>(); }},
                      Flavour{"Fake", [] { return std::make_unique<FakeStore>(); }}),
    [](const ::testing::TestParamInfo<Flavour>& info) { return std::string(info.param.name); });

} // namespace
} // namespace pandrel
