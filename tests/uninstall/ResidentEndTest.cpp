#include "MainFrm/Rombect/ResidentEnd.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace pandrel {
namespace {

const QString kStub = QStringLiteral(PANDREL_TEST_BINDIR "/uninstall_resident_stub");
constexpr int kAnswered = 42; // the stub's exit code when SIGTERM ended it
constexpr int kAnswerMs = 500;

enum class Holder {
    None,         // no lock at all
    KilledBefore, // the resident program was killed and left its lock
    Answers,      // the resident program, which ends when asked
    Ignores,      // the resident program, hung: it never answers
    OtherProgram, // the lock's number now belongs to another program
};

struct Case {
    const char* name;
    Holder holder;
    ResidentEnd::Result expected;
};

// Ended, even if nobody has collected its exit status yet.
bool hasEnded(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return true;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close >= 0 && line.mid(close + 2, 1) == "Z";
}

class ResidentEndTest : public ::testing::TestWithParam<Case> {
protected:
    QString lockFile() const { return m_dir.filePath(QStringLiteral("Kestrup.lock")); }

    // The stub under the given name, which is what the process table shows.
    bool startHolder(const char* name, const char* behaviour)
    {
        const QString program = m_dir.filePath(QLatin1String(name));
        if (!QFile::copy(kStub, program)) return false;
        m_holder.start(program, {lockFile(), QLatin1String(behaviour)});
        return m_holder.waitForStarted() && m_holder.waitForReadyRead(10000) &&
               m_holder.readAll().startsWith("locked");
    }

    void TearDown() override
    {
        if (m_holder.state() != QProcess::NotRunning) {
            m_holder.kill();
            m_holder.waitForFinished();
        }
    }

    QTemporaryDir m_dir;
    QProcess m_holder;
};

TEST_P(ResidentEndTest, EndsOnlyTheRunningResidentProgramAndWaitsForIt)
{
    const Case& c = GetParam();
    switch (c.holder) {
    case Holder::None:
        break;
    case Holder::KilledBefore:
        ASSERT_TRUE(startHolder("Kestrup", "answers"));
        m_holder.kill();
        ASSERT_TRUE(m_holder.waitForFinished());
        ASSERT_TRUE(QFile::exists(lockFile()));
        break;
    case Holder::Answers:
        ASSERT_TRUE(startHolder("Kestrup", "answers"));
        break;
    case Holder::Ignores:
        ASSERT_TRUE(startHolder("Kestrup", "ignores"));
        break;
    case Holder::OtherProgram:
        ASSERT_TRUE(startHolder("Notepad", "answers"));
        break;
    }

    const qint64 pid = m_holder.processId();
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(ResidentEnd(lockFile(), kAnswerMs).run(), c.expected);
    const qint64 took = timer.elapsed();
    const bool endedOnReturn = pid > 0 && hasEnded(pid);

    switch (c.holder) {
    case Holder::None:
    case Holder::KilledBefore:
        EXPECT_LT(took, kAnswerMs);
        break;
    case Holder::Answers:
        // Gone by the time run() returns, having been asked rather than killed.
        EXPECT_TRUE(endedOnReturn);
        EXPECT_LT(took, kAnswerMs);
        ASSERT_TRUE(m_holder.waitForFinished());
        EXPECT_EQ(m_holder.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(m_holder.exitCode(), kAnswered);
        break;
    case Holder::Ignores:
        EXPECT_TRUE(endedOnReturn);
        EXPECT_GE(took, kAnswerMs);
        ASSERT_TRUE(m_holder.waitForFinished());
        EXPECT_EQ(m_holder.exitStatus(), QProcess::CrashExit);
        break;
    case Holder::OtherProgram:
        EXPECT_FALSE(endedOnReturn);
        EXPECT_LT(took, kAnswerMs);
        // Were it signalled, the stub would end at once.
        EXPECT_FALSE(m_holder.waitForFinished(kAnswerMs)) << "another program is left alone";
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ResidentEndTest,
    ::testing::Values(
        Case{"NoLock", Holder::None, ResidentEnd::Result::NotRunning},
        Case{"LockOfAKilledProgram", Holder::KilledBefore, ResidentEnd::Result::NotRunning},
        Case{"RunningProgramAnswers", Holder::Answers, ResidentEnd::Result::Ended},
        Case{"HungProgramIsKilled", Holder::Ignores, ResidentEnd::Result::Killed},
        Case{"LockNumberNowAnotherProgram", Holder::OtherProgram, ResidentEnd::Result::NotRunning}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace pandrel
