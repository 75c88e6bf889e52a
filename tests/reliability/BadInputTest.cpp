// Input nobody should write but somebody will: each case has one clear outcome
// and loses nothing else.
#include "DeepIdx/Tessik/TagMod.h"
#include "MainFrm/Kestrup/KestrupMenus.h"
#include "MainFrm/Kestrup/SiteList.h"
#include "common/SqliteSettingsStore.h"
#include "common/StoreLayout.h"
#include "components/Plenvo/Fillin.h"
#include "fakes/FakeSettingsStore.h"
#include "platform/sodium/SodiumDataProtection.h"
#include "platform/sqlite/SqliteDatabase.h"
#include "support/LogCapture.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

using namespace pandrel;

namespace {

// Feeds damaged or awkward input to several parts of the program and checks both the result and
// what must stay untouched. Site list files go through the reader and the menu, profile values
// through the settings store, broken database and key files through a fresh start of that store,
// and odd element names through the learner and then the recogniser. The store tests share a
// fixture that keeps database and key file in a temporary directory, and no store is open while
// its files are being damaged.
QByteArray repeated(const QByteArray& line, int times)
{
    QByteArray out;
    for (int i = 0; i < times; ++i)
        out += line;
    return out;
}

// One file for the reader and the menu. A firstAddressSize of 0 says that entry 1 has no address;
// its caption is then not compared, so firstName stays empty.
struct SiteListCase {
    const char* what;
    QByteArray bytes;
    int lines;         // what the reader returns
    int visible;       // entries 2 … 30 the menu shows (entry 1 always stands)
    QString firstName; // caption of entry 1 when it has an address
    qsizetype firstAddressSize;
};

std::vector<SiteListCase> siteListCases()
{
    const QByteArray megabyte(1 << 20, 'x');
    // Four carriage returns alone, or four line feeds alone, give four empty lines; nothing is
    // counted after the last line end. The menu stops at entry 30, so 10,000 lines make entries 2
    // to 30 visible, which is 29.
    return {
        {"invalid bytes in one line, neither UTF-8 nor GB18030",
         "a|http://a|\r\n\xff\xfe\x80|http://b|\r\nc|http://c|\r\n", 3, 2, "a", 8},
        {"a line of a megabyte", "big|" + megabyte + "|\r\nb|http://b|\r\n", 2, 1, "big",
         megabyte.size()},
        {"only carriage returns", "\r\r\r\r", 4, 0, "", 0},
        {"only line feeds", "\n\n\n\n", 4, 0, "", 0},
        {"10,000 lines", repeated("站|http://s.cn|\r\n", 10000), 10000, 29, "站", 11},
    };
}

class SiteListFileTest : public ::testing::TestWithParam<std::size_t> {};

TEST_P(SiteListFileTest, ReadsToAClearListAndLeavesTheFileAlone)
{
    const SiteListCase c = siteListCases()[GetParam()];
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("page.txt"));
    {
        // The block ends before the reader runs, so the file is closed and its bytes are written
        // out when the path is opened again.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.bytes);
    }
    const std::optional<QStringList> lines = readSiteListLines(path);
    ASSERT_TRUE(lines) << c.what;
    EXPECT_EQ(lines->size(), c.lines) << c.what;

    test::FakeSettingsStore store;
    QWidget owner;
    // The menu is given only the directory, so the file has to be called page.txt for it to be
    // found.
    KestrupMenus menus(&owner, &store, dir.path());
    menus.LoadSiteMenu();
    int visible = 0;
    for (int n = 2; n <= KestrupMenus::kSites; ++n)
        visible += menus.mnu_IEaddress[n]->isVisible() ? 1 : 0;
    EXPECT_EQ(visible, c.visible) << c.what;
    if (c.firstAddressSize > 0) {
        EXPECT_EQ(menus.mnu_IEaddress[1]->text(), c.firstName) << c.what;
        EXPECT_EQ(menus.siteAddress(1).size(), c.firstAddressSize) << c.what;
    } else {
        EXPECT_EQ(menus.siteAddress(1), QString()) << c.what;
    }
    // Comparing after both the direct read and the menu load catches either of them rewriting the
    // file, even if only its line ends changed.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), c.bytes) << c.what << ": reading changed the file";
}

// The parameter is an index, and the range takes its end from siteListCases(), so a case added
// there runs without a change here.
INSTANTIATE_TEST_SUITE_P(Files, SiteListFileTest,
                         ::testing::Range<std::size_t>(0, siteListCases().size()));

TEST(SiteListFile, BadBytesDoNotDisturbTheirNeighbours)
{
    const QStringList lines = siteListLines("a|http://a|\r\n\xff\xfe\x80|http://b|\r\nc|http://c|");
    // The last line has no line end and still counts, which makes three.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], QStringLiteral("a|http://a|"));
    // Only the address is compared; what the bad bytes of the caption turn into is left open.
    EXPECT_EQ(GetBarField(lines[1], 2), QStringLiteral("http://b"));
    EXPECT_EQ(lines[2], QStringLiteral("c|http://c|"));
}

// GoogleTest makes a new fixture object for each test, so every test starts in an empty directory
// of its own. Stores are locals of the test bodies and are therefore closed before m_dir removes
// the directory.
class StoreFileTest : public ::testing::Test {
protected:
    QString dbFile() const { return m_dir.filePath(QStringLiteral("settings.db")); }
    QString keyFile() const { return m_dir.filePath(QStringLiteral("protection.key")); }
    QTemporaryDir m_dir;
};

// Profile values as the editor saves them: fields through one batch, the
// password sealed, a custom label beside them.
TEST_F(StoreFileTest, AwkwardProfileValuesComeBackExactlyAfterReopening)
{
    // Value i goes to slot i + 1, so the seven values fill slots 1 to 7, and the profile count at
    // the end must be 7.
    const std::vector<QString> values = {
        QStringLiteral("|a|b|"),
        QStringLiteral("\"double\" 'single' `back`"),
        QStringLiteral("<script>alert('x')</script>&amp;&lt;"),
        QStringLiteral("line one\r\nline two\nline three\r"),
        QStringLiteral("全角　空格，表情😀，制表\t符"),
        QStringLiteral("'); DROP TABLE settings; --"),
        QString(1 << 20, QLatin1Char('m')),
    };
    for (std::size_t i = 0; i < values.size(); ++i) {
        const int slot = int(i) + 1;
        // Key and database are opened anew for each value, so every save after the first has to
        // work with the files the earlier ones left.
        SodiumDataProtection protection(keyFile());
        SqliteSettingsStore store(dbFile(), protection);
        ASSERT_TRUE(
            store.apply(QLatin1String(kApp),
                        {StoreLayout::writeField(slot, 1, values[i]),
                         StoreLayout::writeField(slot, StoreLayout::kPasswordField, values[i]),
                         {StoreOp::Kind::Write, StoreLayout::slotSection(slot),
                          StoreLayout::customLabelKey(16), values[i]}}))
            << "value " << i;
    }
    // The stores of the loop are closed by now, so these checks see only what reached the files,
    // and the passwords must open with the key read back from disk.
    SodiumDataProtection protection(keyFile());
    SqliteSettingsStore store(dbFile(), protection);
    for (std::size_t i = 0; i < values.size(); ++i) {
        const int slot = int(i) + 1;
        EXPECT_EQ(StoreLayout::fieldValue(store, slot, 1), values[i]) << "value " << i;
        EXPECT_EQ(StoreLayout::fieldValue(store, slot, StoreLayout::kPasswordField), values[i])
            << "value " << i;
        EXPECT_EQ(store.value(QLatin1String(kApp), StoreLayout::slotSection(slot),
                              StoreLayout::customLabelKey(16)),
                  values[i])
            << "value " << i;
    }
    EXPECT_EQ(StoreLayout::profileCount(store), int(values.size()));
}

// What a function said in the settings store's log.
template <class F> QString storeLogOf(F&& run)
{
    // The capture exists before run() starts, so messages logged while a store opens are in it.
    // Silence gives an empty string, which the damage test expects of its second start.
    test::LogCapture log;
    run();
    return log.texts("pandrel.store").join(QLatin1Char('\n'));
}

struct DamagedWithJournalCase {
    // Also becomes the test's name unchanged, so it may hold only letters, digits and underscores.
    const char* what;
    bool realStore; // else junk in both files
};

// StoreFileTest already derives from testing::Test, so the parameter comes through
// WithParamInterface; TestWithParam would bring in a second Test base.
class DamagedWithJournalTest : public StoreFileTest,
                               public ::testing::WithParamInterface<DamagedWithJournalCase> {
protected:
    // A store whose last writes are still only in its journal, as a process
    // that died leaves it, with its main file then cut to half.
    void makeTruncatedStoreWithJournal()
    {
        {
            // Closing this store in order folds its journal into the main file, so the 400 rows
            // lie in the file that is cut later. It also leaves no connection open across the
            // fork, which SQLite does not allow.
            SodiumDataProtection protection(keyFile());
            SqliteSettingsStore store(dbFile(), protection);
            for (int i = 0; i < 400; ++i)
                store.setValue(QLatin1String(kApp), QStringLiteral("S%1").arg(i),
                               QStringLiteral("k"), QString(200, QLatin1Char('x')));
        }
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            SodiumDataProtection protection(keyFile());
            SqliteSettingsStore store(dbFile(), protection);
            for (int i = 0; i < 50; ++i)
                store.setValue(QLatin1String(kApp), QStringLiteral("late%1").arg(i),
                               QStringLiteral("k"), QString(200, QLatin1Char('y')));
            ::_exit(0); // no orderly close: the journal stays
        }
        int status = 0;
        // Waiting for the child makes sure its locks are gone before the file is cut. The
        // journal's size then shows that the late writes are still in it.
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_GT(QFileInfo(dbFile() + QStringLiteral("-wal")).size(), 0);
        QFile file(dbFile());
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.resize(file.size() / 2));
    }
    // A missing file reads as a marker text, so a journal that vanished is not mistaken for an
    // empty one and fails the comparison.
    QByteArray bytes(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<absent>");
    }
};

TEST_P(DamagedWithJournalTest, BothFilesAreKeptAsTheyWereWithAMessageNamingThem)
{
    if (GetParam().realStore) {
        makeTruncatedStoreWithJournal();
        // An ASSERT inside the helper leaves only the helper, so the test has to stop itself
        // before it goes on with a half-made store.
        if (HasFatalFailure()) return;
    } else {
        for (const auto& [suffix, content] :
             {std::pair{"", "settings, but not a database"}, std::pair{"-wal", "no journal"}}) {
            QFile file(dbFile() + QLatin1String(suffix));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
    }
    // Taken before anything under test opens the files; the probe and the later move are both
    // measured against these bytes.
    const QByteArray mainBefore = bytes(dbFile());
    const QByteArray journalBefore = bytes(dbFile() + QStringLiteral("-wal"));
    // The check alone changes nothing either.
    QString why;
    EXPECT_FALSE(SqliteDatabase::probe(dbFile(), &why));
    EXPECT_EQ(bytes(dbFile()), mainBefore) << GetParam().what << ": the check changed the file";
    EXPECT_EQ(bytes(dbFile() + QStringLiteral("-wal")), journalBefore)
        << GetParam().what << ": the check changed the journal";

    SodiumDataProtection protection(keyFile());
    // Declared outside the lambda, so the store opened while the log is captured stays open for
    // the checks that follow.
    std::unique_ptr<SqliteSettingsStore> store;
    const QString message =
        storeLogOf([&] { store = std::make_unique<SqliteSettingsStore>(dbFile(), protection); });
    ASSERT_TRUE(store->isOpen());
    const QStringList aside =
        QDir(m_dir.path()).entryList({QStringLiteral("settings.db.damaged-*")}, QDir::Files);
    ASSERT_FALSE(aside.isEmpty());
    // The pattern also matches the journal that was moved along. Names come sorted, and a name
    // sorts before the same name with -wal added, so the first entry is the main file.
    const QString moved = m_dir.filePath(aside.front());
    EXPECT_TRUE(message.contains(dbFile())) << message.toStdString();
    EXPECT_TRUE(message.contains(moved)) << message.toStdString();
    EXPECT_EQ(bytes(moved), mainBefore) << GetParam().what << ": the damaged file was changed";
    EXPECT_EQ(bytes(moved + QStringLiteral("-wal")), journalBefore)
        << GetParam().what << ": its journal was not kept";

    // The fresh store is sound: the next start keeps it and says nothing.
    ASSERT_TRUE(store->setValue(QLatin1String(kApp), StoreLayout::webInfo(), StoreLayout::flag(),
                                QStringLiteral("1")));
    // The first store must be closed here, so that the next one is a true second start.
    store.reset();
    EXPECT_EQ(
        storeLogOf([&] { store = std::make_unique<SqliteSettingsStore>(dbFile(), protection); }),
        QString());
    EXPECT_EQ(store->value(QLatin1String(kApp), StoreLayout::webInfo(), StoreLayout::flag()),
              QStringLiteral("1"));
}

INSTANTIATE_TEST_SUITE_P(Damage, DamagedWithJournalTest,
                         ::testing::Values(DamagedWithJournalCase{"junk", false},
                                           DamagedWithJournalCase{"truncated", true}),
                         [](const auto& info) { return std::string(info.param.what); });

struct KeyFileCase {
    const char* what;
    // Runs between two openings of the store, when no object is using the key file.
    std::function<void(const QString& keyFile)> spoil;
};

class KeyFileTest : public StoreFileTest, public ::testing::WithParamInterface<KeyFileCase> {};

TEST_P(KeyFileTest, PasswordsReadEmptyAndNothingElseIsLost)
{
    {
        // Each value names its place, such as s2f1 for field 1 of slot 2, so one that turns up
        // elsewhere shows. The block closes the store before the key is spoiled, so the second
        // opening has to read the key from disk.
        SodiumDataProtection protection(keyFile());
        SqliteSettingsStore store(dbFile(), protection);
        for (int slot = 1; slot <= 2; ++slot) {
            std::vector<StoreOp> save;
            for (int field = 1; field <= StoreLayout::kFieldCount; ++field)
                save.push_back(StoreLayout::writeField(
                    slot, field, QStringLiteral("s%1f%2").arg(slot).arg(field)));
            ASSERT_TRUE(store.apply(QLatin1String(kApp), save));
        }
        ASSERT_TRUE(store.setValue(QLatin1String(kApp), StoreLayout::tag(), QStringLiteral("3"),
                                   QStringLiteral("|learned|")));
    }
    GetParam().spoil(keyFile());
    // Stays empty when there is no key file, as in the missing case; the comparison at the end is
    // then left out.
    QByteArray keyAfterSpoiling;
    if (QFile key(keyFile()); key.open(QIODevice::ReadOnly)) keyAfterSpoiling = key.readAll();

    SodiumDataProtection protection(keyFile());
    SqliteSettingsStore store(dbFile(), protection);
    for (int slot = 1; slot <= 2; ++slot) {
        for (int field = 1; field <= StoreLayout::kFieldCount; ++field) {
            const QString expected = field == StoreLayout::kPasswordField
                                         ? QString()
                                         : QStringLiteral("s%1f%2").arg(slot).arg(field);
            EXPECT_EQ(StoreLayout::fieldValue(store, slot, field), expected)
                << GetParam().what << " slot " << slot << " field " << field;
        }
    }
    EXPECT_EQ(store.value(QLatin1String(kApp), StoreLayout::tag(), QStringLiteral("3")),
              QStringLiteral("|learned|"));
    // Plain writes go on; the sealed password stays in the store for the day
    // the right key comes back.
    EXPECT_TRUE(store.setValue(QLatin1String(kApp), StoreLayout::webInfo(), StoreLayout::flag(),
                               QStringLiteral("2")));
    // value() gives the text as stored, without opening the seal as fieldValue() does, so the
    // prefix shows that the password is still there although it reads empty.
    EXPECT_TRUE(store.value(QLatin1String(kApp), StoreLayout::slotSection(1), QStringLiteral("15"))
                    .startsWith(QLatin1String("v1:")));
    if (!keyAfterSpoiling.isEmpty()) {
        QFile key(keyFile());
        ASSERT_TRUE(key.open(QIODevice::ReadOnly));
        EXPECT_EQ(key.readAll(), keyAfterSpoiling) << GetParam().what << ": key file replaced";
    }
}

INSTANTIATE_TEST_SUITE_P(Keys, KeyFileTest,
                         ::testing::Values(KeyFileCase{"missing",
                                                       [](const QString& f) { QFile::remove(f); }},
                                           KeyFileCase{"another user's key",
                                                       [](const QString& f) {
                                                           // The old file has to go first, or the new object
                                                           // would find the existing key and use it.
                                                           QFile::remove(f);
                                                           // A fresh key made the ordinary way.
                                                           SodiumDataProtection other(f);
                                                           other.protect(QStringLiteral("x"));
                                                       }},
                                           KeyFileCase{"cut short",
                                                       [](const QString& f) {
                                                           QFile key(f);
                                                           // ReadWrite opens the file without emptying it, so
                                                           // the first five bytes of the key remain.
                                                           if (key.open(QIODevice::ReadWrite))
                                                               key.resize(5);
                                                       }}),
                         [](const auto& info) {
                             // GoogleTest takes no blanks or apostrophes in a test name, so the
                             // texts are mapped. Whatever is not listed becomes OtherKey, so a
                             // further case needs a branch of its own to keep the names distinct.
                             return std::string(info.param.what) == "missing"
                                        ? std::string("Missing")
                                    : std::string(info.param.what) == "cut short"
                                        ? std::string("CutShort")
                                        : std::string("OtherKey");
                         });

// Element names as pages have them: the learner and the recogniser must keep
// every list whole and recognise a name only as itself.
struct NameCase {
    const char* what;
    QString name;
    bool learned; // a name that cannot stand in a bar list is not learned
};

class ElementNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(ElementNameTest, LearnedOnlyWholeAndOtherNamesKeepTheirFields)
{
    const NameCase c = GetParam();
    test::FakeSettingsStore store;
    // The two lists are chosen to collide with the cases: a|b between bars is exactly list 1, and
    // lead with blanks around it must go to list 3 without being taken for the lead in list 2.
    store.set(StoreLayout::tag(), QStringLiteral("1"), QStringLiteral("|a|b|"));
    store.set(StoreLayout::tag(), QStringLiteral("2"), QStringLiteral("|lead|"));
    TagMod tags(&store, nullptr);
    tags.LearnTag(c.name, 3);
    tags.LoadTags();
    EXPECT_EQ(tags.Tags[1], QStringLiteral("|a|b|")) << c.what;
    EXPECT_EQ(tags.Tags[2], QStringLiteral("|lead|")) << c.what;
    EXPECT_EQ(tags.Tags[3], c.learned ? QLatin1Char('|') + c.name + QLatin1Char('|') : QString())
        << c.what;

    Fillin fill{Services{}};
    fill.setNameKeys();
    // isTagIdx looks names up in LearnedKeys, so the lists just loaded are copied there under the
    // same numbers.
    for (int k = 1; k <= 22; ++k)
        fill.LearnedKeys[std::size_t(k)] = tags.Tags[std::size_t(k)];
    // isTagIdx puts bars around its argument in place, so it needs a copy that may change.
    QString name = c.name;
    EXPECT_EQ(fill.isTagIdx(name), c.learned ? 3 : 0) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Names, ElementNameTest,
    ::testing::Values(NameCase{"blank inside", QStringLiteral("my name"), true},
                      NameCase{"blanks around", QStringLiteral(" lead "), true},
                      NameCase{"ideographic blank", QStringLiteral("姓\u3000名"), true},
                      NameCase{"bar joining two learned names", QStringLiteral("a|b"), false},
                      NameCase{"bar at the end", QStringLiteral("lead|"), false},
                      NameCase{"only a bar", QStringLiteral("|"), false}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST(ElementName, BarredNameIsNotTakenForTheBuiltInNamesItJoins)
{
    Fillin fill{Services{}};
    fill.setNameKeys();
    // "tel" and "电话" stand side by side in the telephone list.
    QString name = QStringLiteral("tel|电话");
    // Between bars the name reads |tel|电话|, which the telephone list contains as it stands, so a
    // bare substring search would answer 12.
    EXPECT_EQ(fill.isTagIdx(name), 0);
    QString plain = QStringLiteral("tel");
    // Shows that the list is filled, so the 0 above is due to the bar.
    EXPECT_EQ(fill.isTagIdx(plain), 12);
}

} // namespace
