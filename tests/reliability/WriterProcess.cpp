/*
 * Starts the child with its stdout on a pipe, cuts what arrives into lines and reaps the child at
 * the end.
 */
#include "WriterProcess.h"

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace pandrel::reliability {

WriterProcess::WriterProcess(const std::vector<std::string>& args)
{
    int fds[2];
    // Close-on-exec keeps both pipe ends out of the child; the copy made by dup2 onto stdout stays
    // open. On failure started() remains false.
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) m_pid = pid;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    // The parent's write end is closed by now; left open, it would keep the read from ever
    // reporting the end.
    m_fd = fds[0];
}

WriterProcess::~WriterProcess()
{
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        wait();
    }
    if (m_fd >= 0) ::close(m_fd);
}

std::vector<std::string> WriterProcess::readLines(int timeoutMs, bool* eof)
{
    *eof = false;
    std::vector<std::string> lines;
    pollfd p{m_fd, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) > 0) {
        char chunk[4096];
        const ssize_t n = ::read(m_fd, chunk, sizeof chunk);
        if (n <= 0)
            *eof = true;
        else
            m_buffer.append(chunk, size_t(n));
    }
    size_t end;
    // An unfinished line stays in m_buffer until a later read completes it.
    while ((end = m_buffer.find('\n')) != std::string::npos) {
        lines.push_back(m_buffer.substr(0, end));
        m_buffer.erase(0, end + 1);
    }
    return lines;
}

void WriterProcess::kill()
{
    if (m_pid > 0) ::kill(m_pid, SIGKILL);
}

int WriterProcess::wait()
{
    int status = 0;
    // Forgetting the reaped pid keeps kill and the destructor from signalling a process that has
    // since received the same number.
    if (m_pid > 0 && ::waitpid(m_pid, &status, 0) == m_pid) m_pid = -1;
    return status;
}

} // namespace pandrel::reliability
