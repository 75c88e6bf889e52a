#pragma once

#include <QByteArray>
#include <QDeadlineTimer>

#include <string>
#include <vector>

#include <sys/types.h>

namespace pandrel::reliability {

// The store writer started as a child process whose stdout is a pipe read
// line by line.
class WriterProcess final {
public:
    explicit WriterProcess(const std::vector<std::string>& args);
    ~WriterProcess();
    WriterProcess(const WriterProcess&) = delete;
    WriterProcess& operator=(const WriterProcess&) = delete;

    bool started() const { return m_pid > 0; }
    int fd() const { return m_fd; }
    // Reads what is there (waiting up to timeoutMs for something) and returns
    // the whole lines; sets *eof when the writer closed its end.
    std::vector<std::string> readLines(int timeoutMs, bool* eof);
    void kill();
    // Waits for the end; the raw wait status.
    int wait();

private:
    pid_t m_pid = -1;
    int m_fd = -1;
    std::string m_buffer;
};

} // namespace pandrel::reliability
