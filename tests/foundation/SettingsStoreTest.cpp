/*
 * Exercises the SQLite settings store on real files: name matching, reopening, protected values,
 * what deletion leaves on disk, damaged files, and several processes writing at once. Each test
 * gets its own temporary directory, and every call of open() there makes another store on the same
 * database file, sharing one protection object. Tests drop a store before reopening it when a
 * value has to come from the file, and keep two open when connections must see each other's work.
 * Some checks go below the store, reading the raw bytes or using SqliteDatabase directly. The
 * process tests fork, and each child builds its own protection and store.
 */
#include "common/SqliteSettingsStore.h"
#include "common/StoreLayout.h"
#include "platform/sodium/SodiumDataProtection.h"
#include "platform/sqlite/SqliteDatabase.h"
#include "platform/sqlite/SqliteStatement.h"
#include "support/DataSearch.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace pandrel;

namespace {

// Stores are locals of the test bodies, so they are gone before the fixture destroys the
// protection object and then the directory.
class SettingsStoreTest : public ::testing::Test {
protected:
    QString dbFile() const { return m_dir.filePath(QStringLiteral("settings.db")); }
    QString keyFile() const { return m_dir.filePath(QStringLiteral("protection.key")); }
    // Each call returns a separate store on the same file; the caller owns it, and resetting the
    // pointer closes it.
    std::unique_ptr<SqliteSettingsStore> open()
    {
        return std::make_unique<SqliteSettingsStore>(dbFile(), m_protection);
    }
    // Every byte SQLite keeps for the store, journal included.
    QByteArray bytesOnDisk() const
    {
        QByteArray all;
        // In WAL mode a fresh commit can sit in the -wal file alone, so the main file is not
        // enough. A file that does not exist fails to open and adds nothing.
        for (const char* suffix : {"", "-wal", "-shm"}) {
            QFile file(dbFile() + QLatin1String(suffix));
            if (file.open(QIODevice::ReadOnly)) all += file.readAll();
        }
        return all;
    }

    QTemporaryDir m_dir;
    SodiumDataProtection m_protection{keyFile()};
};

// One full name as written and the spelling it is then read by; the two may differ only in ASCII
// case.
struct NameCase {
    const char* writeApp;
    const char* writeSection;
    const char* writeKey;
    const char* readApp;
    const char* readSection;
    const char* readKey;
};

TEST_F(SettingsStoreTest, NamesMatchIgnoringAsciiCase)
{
    const NameCase cases[] = {
        {"Mervale", "WebInfo", "Flag", "mervale", "WebInfo", "Flag"},
        {"Mervale", "WebInfo1", "difi16", "MERVALE", "webinfo1", "DIFI16"},
        {"mervale", "Tag", "RegAlready", "Mervale", "TAG", "regalready"},
    };
    auto store = open();
    int n = 0;
    for (const auto& c : cases) {
        // Each case stores its own value, 值1 to 值3, so a value left by an earlier case cannot
        // satisfy a later one.
        const QString value = QStringLiteral("值%1").arg(++n);
        ASSERT_TRUE(store->setValue(QString::fromLatin1(c.writeApp),
                                    QString::fromLatin1(c.writeSection),
                                    QString::fromLatin1(c.writeKey), value));
        EXPECT_EQ(store->value(QString::fromLatin1(c.readApp), QString::fromLatin1(c.readSection),
                               QString::fromLatin1(c.readKey)),
                  value)
            << c.readApp << "/" << c.readSection << "/" << c.readKey;
    }
}

TEST_F(SettingsStoreTest, MissingReadsEmptyAndWriteReplaces)
{
    auto store = open();
    EXPECT_EQ(store->value(kApp, QStringLiteral("WebInfo9"), QStringLiteral("1")), QString());
    ASSERT_TRUE(store->setValue(kApp, QStringLiteral("WebInfo1"), QStringLiteral("1"),
                                QStringLiteral("百度")));
    // Only the key differs here, and only the application in the next check; each part of the name
    // has to match.
    EXPECT_EQ(store->value(kApp, QStringLiteral("WebInfo1"), QStringLiteral("2")), QString());
    EXPECT_EQ(
        store->value(QStringLiteral("Other"), QStringLiteral("WebInfo1"), QStringLiteral("1")),
        QString());
    // The section is spelled in lower case this time. It must replace the first value, not add a
    // second entry that the read of "WebInfo1" could miss.
    ASSERT_TRUE(store->setValue(kApp, QStringLiteral("webinfo1"), QStringLiteral("1"),
                                QStringLiteral("新浪")));
    // Closes the store first, so the next read has to come from the file through a new connection.
    store.reset();
    EXPECT_EQ(open()->value(kApp, QStringLiteral("WebInfo1"), QStringLiteral("1")),
              QStringLiteral("新浪"));
}

TEST_F(SettingsStoreTest, DeleteSectionAndApplicationRemoveOnlyTheirOwn)
{
    auto store = open();
    // Each section stores its own name as value, so the later checks show which section survived.
    for (const char* section : {"WebInfo1", "WebInfo2"})
        store->setValue(kApp, QString::fromLatin1(section), QStringLiteral("1"),
                        QString::fromLatin1(section));
    // Shares section and key with a kApp entry, so a delete that forgot the application would take
    // it as well.
    store->setValue(QStringLiteral("Neighbour"), QStringLiteral("WebInfo1"), QStringLiteral("1"),
                    QStringLiteral("stays"));

    ASSERT_TRUE(store->deleteSection(QStringLiteral("MERVALE"), QStringLiteral("webinfo1")));
    EXPECT_EQ(store->value(kApp, QStringLiteral("WebInfo1"), QStringLiteral("1")), QString());
    EXPECT_EQ(store->value(kApp, QStringLiteral("WebInfo2"), QStringLiteral("1")),
              QStringLiteral("WebInfo2"));

    ASSERT_TRUE(store->deleteApplication(QStringLiteral("mervale")));
    EXPECT_EQ(store->value(kApp, QStringLiteral("WebInfo2"), QStringLiteral("1")), QString());
    EXPECT_EQ(
        store->value(QStringLiteral("Neighbour"), QStringLiteral("WebInfo1"), QStringLiteral("1")),
        QStringLiteral("stays"));
}

TEST_F(SettingsStoreTest, ProtectedValueRoundTripsAndIsNeverStoredInClear)
{
    // The long ASCII part makes a chance match in the raw bytes very unlikely, and its "Passw0rd"
    // is searched separately below, to catch a copy of just a part.
    const QString secret = QStringLiteral("密码Passw0rd-unique-marker");
    auto store = open();
    ASSERT_TRUE(
        store->setProtectedValue(kApp, QStringLiteral("WebInfo1"), QStringLiteral("15"), secret));
    EXPECT_EQ(store->protectedValue(kApp, QStringLiteral("WebInfo1"), QStringLiteral("15")),
              secret);
    const QString stored = store->value(kApp, QStringLiteral("WebInfo1"), QStringLiteral("15"));
    // The plain read returns the stored form, which carries this prefix in front of the protected
    // data.
    EXPECT_TRUE(stored.startsWith(QLatin1String("v1:")));
    EXPECT_FALSE(stored.contains(secret));

    // A profile moved to another slot keeps a readable password.
    ASSERT_TRUE(store->apply(
        kApp,
        {{StoreOp::Kind::WriteProtected, QStringLiteral("WebInfo2"), QStringLiteral("15"), secret},
         {StoreOp::Kind::DeleteSection, QStringLiteral("WebInfo1"), QString(), QString()}}));
    // The reopen renews the connection but keeps m_protection, so this tests what the database
    // holds, not a second load of the key.
    store.reset();
    store = open();
    EXPECT_EQ(store->protectedValue(kApp, QStringLiteral("WebInfo2"), QStringLiteral("15")),
              secret);
    EXPECT_EQ(store->protectedValue(kApp, QStringLiteral("WebInfo1"), QStringLiteral("15")),
              QString());

    // Taken while the store is still open: SQLite normally folds in and removes the -wal file when
    // the last connection closes, and its content should be searched too.
    const QByteArray disk = bytesOnDisk();
    // Without this, the two searches would also pass if no file had been read.
    ASSERT_FALSE(disk.isEmpty());
    EXPECT_FALSE(disk.contains(secret.toUtf8()));
    EXPECT_FALSE(disk.contains(QByteArrayLiteral("Passw0rd")));
}

// How a profile leaves the store: the editor's delete (later profiles move
// down, the last section goes, in one batch), one section, or the
// uninstaller's delete of the whole application.
enum class Deletion { EditorBatch, Section, Application };

// One way of deleting the marked data; name becomes the suffix of the test's name.
struct ErasureCase {
    const char* name;
    Deletion deletion;
    // The marked profile was deleted earlier by a connection without secure
    // delete or scrub, as stores of earlier versions (and SQLite builds whose
    // default is off) left it; this version then deletes another profile.
    bool deletedByAnOlderVersion;
};

// The first base already brings in ::testing::Test, so the parameter comes from
// WithParamInterface; TestWithParam would add a second Test base.
class StoreErasureTest : public SettingsStoreTest,
                         public ::testing::WithParamInterface<ErasureCase> {
protected:
    // Appends a random 64-bit number in hex to the tag, so a hit in the files can only
    // realistically come from this run's own data.
    static QString marker(const char* tag)
    {
        return QLatin1String(tag) + QString::number(QRandomGenerator::global()->generate64(), 16);
    }
    // Every field and custom label of a profile carries the marker.
    static std::vector<StoreOp> profile(int slot, const QString& mark)
    {
        std::vector<StoreOp> ops;
        // Fields count from 1, and those from kFirstCustomField on also get a label. With mark M,
        // field 15 becomes 李明M-15. The chained arg calls rely on the mark holding no percent sign,
        // or the second call could replace text inside it.
        for (int field = 1; field <= StoreLayout::kFieldCount; ++field) {
            ops.push_back(StoreLayout::writeField(
                slot, field, QStringLiteral("李明%1-%2").arg(mark).arg(field)));
            if (field >= StoreLayout::kFirstCustomField)
                ops.push_back(StoreLayout::writeCustomLabel(
                    slot, field, QStringLiteral("标签%1-%2").arg(mark).arg(field)));
        }
        return ops;
    }
    // The delete of one section as an older store made it, folded into the
    // file as a store that has been closed since.
    void deleteWithoutSecureDelete(int slot)
    {
        // Goes around SqliteSettingsStore with a connection of its own, because the setting below
        // belongs to a connection and the store's connections must keep theirs.
        SqliteDatabase db;
        QString error;
        ASSERT_EQ(db.open(dbFile(), SqliteDatabase::Options{}, &error),
                  SqliteDatabase::OpenResult::Ok)
            << error.toStdString();
        // With this off, SQLite only marks the space of deleted rows as free and leaves their
        // bytes in the pages.
        ASSERT_TRUE(db.exec("PRAGMA secure_delete=OFF"));
        // The section column is matched in lower case, so the slot's name is lowered before
        // binding. No application is named; the neighbour's section in this test is "S", so its
        // row is not touched.
        SqliteStatement remove(db.handle(), "DELETE FROM settings WHERE section_l = ?1");
        remove.bind(1, StoreLayout::slotSection(slot).toLower());
        ASSERT_TRUE(remove.run());
        // Moves the WAL content into the main file and empties the WAL, so the leftover bytes lie
        // in the free space of the database itself.
        ASSERT_TRUE(db.exec("PRAGMA wal_checkpoint(TRUNCATE)"));
    }
    // The editor's delete of a slot when profiles follow it up to slot last.
    static std::vector<StoreOp> editorDelete(ISettingsStore& store, int slot, int last)
    {
        // Only collects steps; nothing is written until the caller applies them, so each read of
        // slot + 1 still sees the original profile. For slot 2 and last 6, slots 2 to 5 take the
        // content of 3 to 6, then section 6 is deleted. When slot equals last, only the delete
        // remains.
        std::vector<StoreOp> ops;
        for (; slot < last; ++slot) {
            for (int field = 1; field <= StoreLayout::kFieldCount; ++field) {
                ops.push_back(StoreLayout::writeField(
                    slot, field, StoreLayout::fieldValue(store, slot + 1, field)));
                if (field >= StoreLayout::kFirstCustomField)
                    ops.push_back(StoreLayout::writeCustomLabel(
                        slot, field, StoreLayout::customLabel(store, slot + 1, field)));
            }
        }
        ops.push_back(StoreLayout::deleteProfile(last));
        return ops;
    }
};

TEST_P(StoreErasureTest, DeletedValuesAreGoneFromTheFiles)
{
    const ErasureCase& c = GetParam();
    // Six profiles leave some on both sides of the deleted one, whether that is slot 2 or slot 4.
    const int kProfiles = 6;
    const QString gone = marker("GONE");
    const QString kept = marker("KEPT");
    auto store = open();
    // Another program's connection stays open meanwhile, as the resident
    // program's does.
    auto other = open();
    for (int slot = 1; slot <= kProfiles; ++slot) {
        // Slot 2 carries the mark that must vanish. The others end in their slot number, so one
        // surviving profile can be told from another.
        const QString mark = slot == 2 ? gone : kept + QString::number(slot);
        ASSERT_TRUE(StoreLayout::apply(*store, profile(slot, mark)));
    }
    // The profile is saved again, as a user edits it.
    ASSERT_TRUE(StoreLayout::apply(*store, profile(2, gone)));
    // Belongs to another application and must survive every kind of deletion, the whole-store one
    // included.
    const QString neighbour = marker("NEIGHBOUR");
    ASSERT_TRUE(store->setValue(QStringLiteral("Neighbour"), QStringLiteral("S"),
                                QStringLiteral("K"), neighbour));
    // Makes the second connection read the profile before the deletion, so it has really used the
    // database by then.
    EXPECT_EQ(StoreLayout::fieldValue(*other, 2, 15), QStringLiteral("李明%1-15").arg(gone));
    int deleted = 2;
    // Here slot 2 is already gone from the table but its bytes remain. The store then deletes slot
    // 4 instead, and that must clear the older remains too.
    if (c.deletedByAnOlderVersion) {
        deleteWithoutSecureDelete(2);
        deleted = 4;
    }
    // Proves that the search can find the mark before its absence is taken as a result. In the
    // cases with the raw delete, it also shows that the bytes really were left behind.
    ASSERT_TRUE(test::holds(bytesOnDisk(), gone)) << "the search finds what is there";

    switch (c.deletion) {
    case Deletion::EditorBatch:
        // The steps are built in full from the current content before apply runs.
        ASSERT_TRUE(StoreLayout::apply(*store, editorDelete(*store, deleted, kProfiles)));
        break;
    case Deletion::Section:
        ASSERT_TRUE(store->deleteSection(kApp, StoreLayout::slotSection(deleted)));
        break;
    case Deletion::Application:
        ASSERT_TRUE(StoreLayout::deleteAll(*store));
        break;
    }

    // Both stores are still open, so erasure cannot rely on the cleanup SQLite does when the last
    // connection closes.
    const QByteArray disk = bytesOnDisk();
    EXPECT_FALSE(test::holds(disk, gone));
    if (c.deletion == Deletion::Application) {
        // The mark without a slot number matches any of the kept profiles, so a trace of a single
        // one fails this.
        EXPECT_FALSE(test::holds(disk, kept));
    } else {
        // The profile before the deleted one is untouched.
        EXPECT_TRUE(test::holds(disk, kept + QString::number(deleted - 1)));
        EXPECT_EQ(StoreLayout::fieldValue(*other, deleted - 1, 15),
                  QStringLiteral("李明") + kept + QString::number(deleted - 1) +
                      QStringLiteral("-15"));
    }
    // What stays is still there, in the files and through both connections.
    EXPECT_TRUE(test::holds(disk, neighbour));
    EXPECT_EQ(other->value(QStringLiteral("Neighbour"), QStringLiteral("S"), QStringLiteral("K")),
              neighbour);
    // The store stays in use: a write through the other connection lands.
    ASSERT_TRUE(other->setValue(kApp, QStringLiteral("WebInfo"), QStringLiteral("Flag"),
                                QStringLiteral("1")));
    // Read through the first connection, so the write made through the other one is visible across
    // the two.
    EXPECT_EQ(StoreLayout::flagText(*store), QStringLiteral("1"));
}

INSTANTIATE_TEST_SUITE_P(Cases, StoreErasureTest,
                         ::testing::Values(ErasureCase{"EditorsDelete", Deletion::EditorBatch,
                                                       false},
                                           ErasureCase{"SectionDelete", Deletion::Section, false},
                                           ErasureCase{"WholeStore", Deletion::Application, false},
                                           ErasureCase{"EditorsDeleteAfterAnOlderVersionsDelete",
                                                       Deletion::EditorBatch, true},
                                           ErasureCase{"WholeStoreAfterAnOlderVersionsDelete",
                                                       Deletion::Application, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SettingsStoreTest, UnusableKeyFileRefusesProtectedWritesAndKeepsTheFile)
{
    {
        // The inner block closes the file before a store is opened. m_protection was built before
        // this text is written, so the test depends on the key file being read when it is needed,
        // not at construction.
        QFile key(keyFile());
        ASSERT_TRUE(key.open(QIODevice::WriteOnly));
        key.write("not a key");
    }
    auto store = open();
    // Plain values need no key, so this write has to work despite the bad key file.
    ASSERT_TRUE(store->setValue(kApp, QStringLiteral("WebInfo1"), QStringLiteral("1"),
                                QStringLiteral("before")));
    // The whole batch fails, including the plain write in it.
    EXPECT_FALSE(store->apply(kApp, {{StoreOp::Kind::Write, QStringLiteral("WebInfo1"),
                                      QStringLiteral("1"), QStringLiteral("after")},
                                     {StoreOp::Kind::WriteProtected, QStringLiteral("WebInfo1"),
                                      QStringLiteral("15"), QStringLiteral("secret")}}));
    // The plain write comes first in the batch, so "before" shows that a step ahead of the failing
    // one took no effect either.
    EXPECT_EQ(store->value(kApp, QStringLiteral("WebInfo1"), QStringLiteral("1")),
              QStringLiteral("before"));
    EXPECT_EQ(store->value(kApp, QStringLiteral("WebInfo1"), QStringLiteral("15")), QString());
    // The refusal must leave the file as it was. Putting a new key in its place would make values
    // protected under the former key unreadable for good.
    QFile key(keyFile());
    ASSERT_TRUE(key.open(QIODevice::ReadOnly));
    EXPECT_EQ(key.readAll(), QByteArrayLiteral("not a key"));
}

TEST_F(SettingsStoreTest, FilesAreOwnerOnly)
{
    // A protected write needs the key, so afterwards both files exist to be checked. The temporary
    // store is closed at the end of the statement.
    open()->setProtectedValue(kApp, QStringLiteral("WebInfo1"), QStringLiteral("15"),
                              QStringLiteral("x"));
    for (const QString& file : {dbFile(), keyFile()}) {
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0) << file.toStdString();
        // The mask drops the file type bits and keeps the permissions: read and write for the
        // owner, nothing for group and others.
        EXPECT_EQ(st.st_mode & 0777, 0600u) << file.toStdString();
    }
}

// Picks the kind of damage: a real database cut in half, or a text file in its place.
struct DamageCase {
    const char* name;
    bool truncateRealStore; // else write junk
};

class DamagedStoreTest : public SettingsStoreTest,
                         public ::testing::WithParamInterface<DamageCase> {};

TEST_P(DamagedStoreTest, DamagedFileIsMovedAsideAndAFreshStoreUsed)
{
    QByteArray original;
    if (GetParam().truncateRealStore) {
        {
            // The inner block closes the store before the cut, so its data is in the main file and
            // not waiting in a WAL.
            auto store = open();
            for (int i = 0; i < 400; ++i)
                store->setValue(kApp, QStringLiteral("S%1").arg(i), QStringLiteral("k"),
                                QString(200, QLatin1Char('x')));
        }
        QFile file(dbFile());
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // Makes sure enough is left: after halving, more than 4096 bytes remain, so the file still
        // begins like a real database but lacks many of its pages.
        ASSERT_GT(file.size(), 8192);
        ASSERT_TRUE(file.resize(file.size() / 2));
        // The bytes are taken after the cut, because that is the file the store will find and has
        // to keep.
        file.seek(0);
        original = file.readAll();
    } else {
        QFile file(dbFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        original = QByteArrayLiteral("[Mervale]\nnot a database at all\n");
        file.write(original);
    }

    auto store = open();
    ASSERT_TRUE(store->isOpen());
    // In the truncated case S1 had been written, so an empty read shows a new store and not a
    // partly recovered one.
    EXPECT_EQ(store->value(kApp, QStringLiteral("S1"), QStringLiteral("k")), QString());
    EXPECT_TRUE(store->setValue(kApp, QStringLiteral("WebInfo"), QStringLiteral("Flag"),
                                QStringLiteral("1")));

    const QStringList aside =
        QDir(m_dir.path()).entryList({QStringLiteral("settings.db.damaged-*")}, QDir::Files);
    // Exactly one file may be set aside, even though the store is used further after opening.
    ASSERT_EQ(aside.size(), 1);
    QFile kept(m_dir.filePath(aside.front()));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // The copy must match byte for byte, so whatever could still be recovered from the damaged
    // file is not lost.
    EXPECT_EQ(kept.readAll(), original);
}

INSTANTIATE_TEST_SUITE_P(Damage, DamagedStoreTest,
                         ::testing::Values(DamageCase{"Junk", false},
                                           DamageCase{"Truncated", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SettingsStoreTest, TwoProcessesWritingAtOnceBothSucceed)
{
    constexpr int kWrites = 150;
    // The temporary store is closed at once, which also matters for the fork: an SQLite connection
    // must not be carried into a child process.
    open(); // schema in place before the race
    pid_t children[2] = {};
    for (int c = 0; c < 2; ++c) {
        children[c] = ::fork();
        ASSERT_GE(children[c], 0);
        if (children[c] == 0) {
            // The child makes its own protection and store. It leaves through _exit, so the
            // fixture's destructor does not run there and remove the directory that its sibling
            // and the parent still use.
            SodiumDataProtection protection(keyFile());
            SqliteSettingsStore store(dbFile(), protection);
            bool ok = true;
            for (int i = 0; i < kWrites; ++i) {
                // The call stands before ok, so a write still runs after an earlier one failed;
                // with ok first, the && would skip it.
                ok = store.setValue(kApp, QStringLiteral("Proc%1").arg(c), QString::number(i),
                                    QString::number(i * 7)) &&
                     ok;
                // Both children write to one section but use keys of their own ("0" and "n0", or
                // "1" and "n1"), so they compete for the database without replacing each other's
                // values.
                ok = store.apply(kApp, {{StoreOp::Kind::Write, QStringLiteral("Shared"),
                                         QString::number(c), QString::number(i)},
                                        {StoreOp::Kind::Write, QStringLiteral("Shared"),
                                         QStringLiteral("n%1").arg(c), QString::number(i)}}) &&
                     ok;
            }
            ::_exit(ok ? 0 : 1);
        }
    }
    // Both children are waited for before the results are read. A child ended by a signal fails
    // WIFEXITED, so a crash is not taken for success.
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    auto store = open();
    for (int c = 0; c < 2; ++c) {
        // The value is seven times the key, for instance 1043 for key 149, so a lost or mixed-up
        // write shows.
        for (int i = 0; i < kWrites; ++i)
            ASSERT_EQ(store->value(kApp, QStringLiteral("Proc%1").arg(c), QString::number(i)),
                      QString::number(i * 7));
        // The last round wrote 149, and each child's final value must have outlived the other's
        // writes.
        EXPECT_EQ(store->value(kApp, QStringLiteral("Shared"), QString::number(c)),
                  QString::number(kWrites - 1));
    }
}

TEST_F(SettingsStoreTest, AKilledWriterLeavesWholeBatchesOnly)
{
    // Creates the database and closes it again, so no connection is open at the fork.
    open();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        SodiumDataProtection protection(keyFile());
        SqliteSettingsStore store(dbFile(), protection);
        // The loop has no end; the child stops only when the parent kills it, possibly in the
        // middle of a batch.
        for (int i = 1;; ++i) {
            // Both keys get the same number in one batch, so different numbers afterwards would
            // mean that half a batch was kept.
            store.apply(kApp, {{StoreOp::Kind::Write, QStringLiteral("Pair"), QStringLiteral("a"),
                                QString::number(i)},
                               {StoreOp::Kind::Write, QStringLiteral("Pair"), QStringLiteral("b"),
                                QString::number(i)}});
        }
    }
    auto store = open();
    // Gives the child up to 20 seconds to reach round 50, so the kill lands in a steady run of
    // writes. A key not yet written reads empty, which toInt turns into 0. If time runs out, the
    // child is still killed and the check for 50 below reports it.
    QDeadlineTimer deadline(20000);
    while (store->value(kApp, QStringLiteral("Pair"), QStringLiteral("a")).toInt() < 50 &&
           !deadline.hasExpired())
        QThread::msleep(5);
    ::kill(child, SIGKILL);
    // Waiting reaps the child and makes sure that it is gone, and its file locks with it, before
    // the files are judged.
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // With the parent's store closed too, the probe and the reopened store start from the files
    // alone.
    store.reset();

    QString error;
    // Probed before opening, because opening a damaged file moves it aside and starts a new store,
    // which would hide the damage.
    ASSERT_TRUE(SqliteDatabase::probe(dbFile(), &error)) << error.toStdString();
    store = open();
    const QString a = store->value(kApp, QStringLiteral("Pair"), QStringLiteral("a"));
    EXPECT_GE(a.toInt(), 50);
    EXPECT_EQ(store->value(kApp, QStringLiteral("Pair"), QStringLiteral("b")), a);
}

TEST_F(SettingsStoreTest, ProfilesAreCountedUpToTheFirstEmptyName)
{
    auto store = open();
    for (int slot = 1; slot <= 3; ++slot)
        ASSERT_TRUE(
            store->apply(kApp, {StoreLayout::writeField(slot, 1, QStringLiteral("站%1").arg(slot)),
                                StoreLayout::writeField(slot, 15, QStringLiteral("pw"))}));
    // Slot 4 is left out, so slot 5 has a name but lies behind a gap and must not be counted.
    ASSERT_TRUE(store->setValue(kApp, StoreLayout::slotSection(5), StoreLayout::fieldKey(1),
                                QStringLiteral("after a gap")));
    EXPECT_EQ(StoreLayout::profileCount(*store), 3);
    // The second argument caps the count: three profiles exist, but with a limit of 2 the result
    // is 2.
    EXPECT_EQ(StoreLayout::profileCount(*store, 2), 2);
    EXPECT_EQ(StoreLayout::fieldValue(*store, 2, 15), QStringLiteral("pw"));
    // Field 15 was written through StoreLayout, which protects it: fieldValue gives the clear
    // text, while the plain read must not.
    EXPECT_NE(store->value(kApp, QStringLiteral("WebInfo2"), QStringLiteral("15")),
              QStringLiteral("pw"));
    EXPECT_EQ(StoreLayout::fieldValue(*store, 9, 3), QString());
}

// The stored names and words outlast any one build and are read by the fill
// component too, so they are spelled out here rather than taken from StoreLayout.
TEST_F(SettingsStoreTest, RecognitionIsEnhancedUnlessTheStoreSaysClassic)
{
    using Mode = StoreLayout::Recognition;
    // A null stored means that the key is absent, which is a different case from a key holding an
    // empty string.
    struct Case {
        const char* stored; // nullptr: no such key
        Mode expected;
    };
    // Only the whole word "classic", in whatever case, selects Classic. "classical", unknown
    // words, an empty value and a missing key all give Enhanced.
    const Case cases[] = {
        {nullptr, Mode::Enhanced},  {"enhanced", Mode::Enhanced},  {"classic", Mode::Classic},
        {"CLASSIC", Mode::Classic}, {"Classic", Mode::Classic},    {"garbage", Mode::Enhanced},
        {"", Mode::Enhanced},       {"classical", Mode::Enhanced},
    };
    auto store = open();
    const QString options = QStringLiteral("Options"), key = QStringLiteral("Recognition");
    for (const Case& c : cases) {
        // Clears the previous round's word, so the null case really has no key. In the first round
        // there is nothing to delete, and that must count as success too.
        ASSERT_TRUE(store->deleteSection(kApp, options));
        if (c.stored) {
            ASSERT_TRUE(store->setValue(kApp, options, key, QString::fromLatin1(c.stored)));
        }
        EXPECT_EQ(StoreLayout::recognition(*store), c.expected)
            << (c.stored ? c.stored : "(missing)");
    }

    struct Write {
        Mode mode;
        const char* stored;
    };
    // The last case above reads as Enhanced, so Classic goes first: both writes then change the
    // mode, and a setter that did nothing would fail. The stored word must be in lower case,
    // whichever spellings the reader accepts.
    for (const Write& w : {Write{Mode::Classic, "classic"}, Write{Mode::Enhanced, "enhanced"}}) {
        ASSERT_TRUE(StoreLayout::setRecognition(*store, w.mode));
        EXPECT_EQ(store->value(kApp, options, key), QLatin1String(w.stored));
        EXPECT_EQ(StoreLayout::recognition(*store), w.mode) << w.stored;
    }
}

} // namespace
