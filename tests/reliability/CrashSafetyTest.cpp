// Writers of the real store killed at random moments, and writers running at
// once: the store must always open, hold whole lists and whole profiles, and
// keep every write it acknowledged.
#include "StoreWriterProtocol.h"
#include "WriterProcess.h"
#include "common/SqliteSettingsStore.h"
#include "platform/sodium/SodiumDataProtection.h"
#include "platform/sqlite/SqliteDatabase.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <random>
#include <sys/wait.h>

using namespace pandrel;
using namespace pandrel::reliability;

namespace {

// Runs the writer program as separate processes on one store and compares the store with what the
// writers reported. Each line a writer prints goes into a Ledger, which knows the acknowledged
// writes and those still in flight. One test kills a writer at a random moment, round after round
// on the same files; the other lets three writers run to their end together. Both then reopen the
// store and let the ledger look for anything lost or torn. A writer's output must be read to its
// end before the ledger is checked.
const std::string kWriter = PANDREL_TEST_BINDIR "/reliability_store_writer";

// Unset, unreadable, zero and negative values all give the fallback, so PANDREL_CRASH_KILLS=0
// still means 200 kills.
int envCount(const char* name, int fallback)
{
    const char* text = std::getenv(name);
    const int n = text ? std::atoi(text) : 0;
    return n > 0 ? n : fallback;
}

class StoreWritersTest : public ::testing::Test {
protected:
    std::string dbFile() const
    {
        return m_dir.filePath(QStringLiteral("settings.db")).toStdString();
    }
    std::string keyFile() const
    {
        return m_dir.filePath(QStringLiteral("protection.key")).toStdString();
    }
    // Opens the store afresh, as the next program to start would.
    void expectSound(const Ledger& ledger, const std::string& when)
    {
        // The probe has to come before the store is opened: opening moves a damaged file aside and
        // starts a fresh one, which would hide the damage. The search for such files at the end
        // catches that case as well.
        QString error;
        ASSERT_TRUE(SqliteDatabase::probe(QString::fromStdString(dbFile()), &error))
            << when << ": " << error.toStdString();
        SodiumDataProtection protection(QString::fromStdString(keyFile()));
        SqliteSettingsStore store(QString::fromStdString(dbFile()), protection);
        ASSERT_TRUE(store.isOpen()) << when;
        for (const std::string& problem : ledger.check(store))
            ADD_FAILURE() << when << ": " << problem;
        ASSERT_TRUE(QDir(m_dir.path())
                        .entryList({QStringLiteral("settings.db.damaged-*")}, QDir::Files)
                        .isEmpty())
            << when << ": the store was taken for damaged";
    }

    QTemporaryDir m_dir;
};

// PANDREL_CRASH_KILLS sets the number of kills (200 by default).
TEST_F(StoreWritersTest, KilledAtRandomMomentsTheStoreKeepsEveryAcknowledgedWrite)
{
    ASSERT_TRUE(m_dir.isValid());
    const int kills = envCount("PANDREL_CRASH_KILLS", 200);
    // A fixed seed repeats the choices of line counts and delays, though not the exact point a
    // writer has reached when it is killed.
    std::mt19937 random(unsigned(envCount("PANDREL_CRASH_SEED", 20261216)));
    Ledger ledger;
    int inFlightAtKill = 0;
    int landed = 0;
    QElapsedTimer clock;
    clock.start();
    for (int round = 0; round < kills; ++round) {
        const std::string when = "after kill " + std::to_string(round + 1);
        // The writer is expected to go on until it is killed; one that ends by itself fails the
        // round. The prefix changes with the round, from r0- to r1- and so on.
        WriterProcess writer({kWriter, "both", dbFile(), keyFile(), std::to_string(random()), "0",
                              "r" + std::to_string(round) + "-"});
        ASSERT_TRUE(writer.started());
        // Kill after a random number of lines, a few before the first write
        // has even begun, then a little later still at random.
        const int linesBeforeKill = int(random() % 40);
        const int extraMicros = int(random() % 3000);
        int lines = 0;
        bool eof = false;
        QDeadlineTimer deadline(20000);
        // One read may bring several lines, so the count can pass linesBeforeKill; all of them
        // still go into the ledger.
        while (lines < linesBeforeKill && !eof && !deadline.hasExpired()) {
            for (const std::string& line : writer.readLines(100, &eof)) {
                ASSERT_TRUE(ledger.take(line)) << line;
                ++lines;
            }
        }
        ASSERT_FALSE(eof) << when << ": the writer ended by itself";
        // Spins for 0 to 2999 microseconds, since a sleep could easily overshoot so short a time.
        QDeadlineTimer jitter(std::chrono::microseconds(extraMicros), Qt::PreciseTimer);
        while (!jitter.hasExpired()) {
        }
        writer.kill();
        // Whatever reached the pipe before the kill was acknowledged.
        for (QDeadlineTimer drain(5000); !eof && !drain.hasExpired();) {
            // Reads on to the end of the output; a line left unread would be an acknowledged write
            // the ledger knows nothing of.
            for (const std::string& line : writer.readLines(100, &eof))
                ASSERT_TRUE(ledger.take(line)) << line;
        }
        const int status = writer.wait();
        ASSERT_TRUE(WIFSIGNALED(status))
            << when << ": the writer failed on its own, status " << status;
        expectSound(ledger, when);
        // Failures inside expectSound do not end this test, so it stops here, at the first round
        // that went wrong.
        if (HasFailure()) return;
        SodiumDataProtection protection(QString::fromStdString(keyFile()));
        SqliteSettingsStore store(QString::fromStdString(dbFile()), protection);
        // Counted before settle(), which decides from the store whether an interrupted write
        // landed.
        inFlightAtKill += int(ledger.inFlight());
        landed += ledger.settle(store);
    }
    std::cout << "[ figures  ] " << kills << " kills, " << ledger.acknowledged()
              << " acknowledged writes kept; " << inFlightAtKill << " kills hit a write in flight, "
              << landed << " of those writes landed whole, " << inFlightAtKill - landed
              << " left no trace; " << clock.elapsed() << " ms\n";
    RecordProperty("kills", kills);
    RecordProperty("acknowledged", int(ledger.acknowledged()));
    RecordProperty("elapsed_ms", int(clock.elapsed()));
}

TEST_F(StoreWritersTest, LearnerAndTwoEditorsWritingAtOnceLoseNothingAndLastWriteWins)
{
    ASSERT_TRUE(m_dir.isValid());
    const int learns = envCount("PANDREL_CONCURRENT_LEARNS", 300);
    const int saves = envCount("PANDREL_CONCURRENT_SAVES", 150);
    Ledger ledger;
    std::vector<std::unique_ptr<WriterProcess>> writers;
    writers.push_back(std::make_unique<WriterProcess>(std::vector<std::string>{
        kWriter, "learn", dbFile(), keyFile(), "11", std::to_string(learns)}));
    writers.push_back(std::make_unique<WriterProcess>(std::vector<std::string>{
        kWriter, "save", dbFile(), keyFile(), "12", std::to_string(saves), "e"}));
    // A second editor saving the same slots.
    writers.push_back(std::make_unique<WriterProcess>(std::vector<std::string>{
        kWriter, "save", dbFile(), keyFile(), "13", std::to_string(saves), "f"}));
    std::vector<bool> ended(writers.size(), false);
    QDeadlineTimer deadline(90000);
    while (std::count(ended.begin(), ended.end(), false) > 0 && !deadline.hasExpired()) {
        // Takes the writers in turn with short waits, so none is held up for long by a full pipe
        // while another is read.
        for (size_t w = 0; w < writers.size(); ++w) {
            if (ended[w]) continue;
            bool eof = false;
            // The writer's number keeps the lines of the three apart, since their writes overlap
            // in time.
            for (const std::string& line : writers[w]->readLines(20, &eof))
                ASSERT_TRUE(ledger.take(line, int(w))) << line;
            ended[w] = eof;
        }
    }
    for (auto& writer : writers) {
        const int status = writer->wait();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "a writer met a refused write, status " << status;
    }
    // With the defaults this is 300 + 2 * 150 = 600.
    EXPECT_EQ(ledger.acknowledged(), learns + 2 * saves);
    // Nothing is in flight any more: every name shows its last acknowledged
    // learn, every slot one editor's last save, whole.
    expectSound(ledger, "after both writers ended");
    std::cout << "[ figures  ] " << learns << " learns and 2 x " << saves
              << " saves at once, all acknowledged and kept\n";
}

} // namespace
