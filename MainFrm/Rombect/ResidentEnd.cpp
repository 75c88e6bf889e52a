#include "MainFrm/Rombect/ResidentEnd.h"

#include "platform/Paths.h"

#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSysInfo>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace pandrel {

Q_LOGGING_CATEGORY(lcUninstall, "pandrel.uninstall", QtInfoMsg)

namespace {

constexpr int kKilledMs = 2000;

// A process descriptor names one process for good, so neither the check nor
// the signals can reach another that took over its number meanwhile.
class ProcessHandle final {
public:
    explicit ProcessHandle(qint64 pid)
        : m_fd(static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0)))
    {
    }
    ~ProcessHandle()
    {
        if (m_fd >= 0) ::close(m_fd);
    }
    ProcessHandle(const ProcessHandle&) = delete;
    ProcessHandle& operator=(const ProcessHandle&) = delete;

    bool isValid() const { return m_fd >= 0; }
    bool signal(int number) const
    {
        return ::syscall(SYS_pidfd_send_signal, m_fd, number, nullptr, 0) == 0;
    }
    // True once the process has ended (a zombie has ended too).
    bool waitForEnd(int ms) const
    {
        pollfd ready{m_fd, POLLIN, 0};
        int n;
        do {
            n = ::poll(&ready, 1, ms);
        } while (n < 0 && errno == EINTR);
        return n > 0;
    }

private:
    int m_fd;
};

// The lock outlives a program that was killed, and its number may since
// belong to another process: only our own resident program counts.
bool isOurResidentProgram(qint64 pid)
{
    const QString proc = QStringLiteral("/proc/%1").arg(pid);
    if (QFileInfo(proc).ownerId() != ::geteuid()) return false;
    QFile comm(proc + QStringLiteral("/comm"));
    if (!comm.open(QIODevice::ReadOnly)) return false;
    return comm.readAll().trimmed() == QByteArray(Paths::kResidentProgram);
}

} // namespace

ResidentEnd::ResidentEnd(QString lockFile, int answerMs)
    : m_lockFile(std::move(lockFile)), m_answerMs(answerMs)
{
}

ResidentEnd::Result ResidentEnd::run()
{
    qint64 pid = 0;
    QString host;
    QString app;
    if (!QLockFile(m_lockFile).getLockInfo(&pid, &host, &app) || pid <= 0)
        return Result::NotRunning;
    // A home folder shared with another machine: that machine's program is
    // beyond reach, and this number means nothing here.
    if (!host.isEmpty() && host != QSysInfo::machineHostName()) return Result::NotRunning;
    const ProcessHandle process(pid);
    if (!process.isValid()) {
        if (errno != ESRCH)
            qCWarning(lcUninstall, "the resident program cannot be asked to end: %s",
                      strerror(errno));
        return Result::NotRunning;
    }
    if (!isOurResidentProgram(pid) || !process.signal(SIGTERM)) return Result::NotRunning;
    if (process.waitForEnd(m_answerMs)) return Result::Ended;
    qCWarning(lcUninstall, "the resident program did not end within %d ms when asked; killing it",
              m_answerMs);
    process.signal(SIGKILL);
    if (process.waitForEnd(kKilledMs)) return Result::Killed;
    qCWarning(lcUninstall, "the resident program is still running");
    return Result::StillRunning;
}

} // namespace pandrel
