// Stands in for the resident program in the uninstaller's tests: holds a
// one-instance lock as it does, and answers SIGTERM as asked.
// Usage: uninstall_resident_stub LOCKFILE answers|ignores

#include <QCoreApplication>
#include <QLockFile>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

// The exit code that shows the program ended because it was asked.
constexpr int kAnswered = 42;

void answer(int)
{
    ::_exit(kAnswered);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3) return 2;
    std::signal(SIGTERM, std::strcmp(argv[2], "ignores") == 0 ? SIG_IGN : answer);
    QLockFile lock(QString::fromLocal8Bit(argv[1]));
    lock.setStaleLockTime(0);
    if (!lock.tryLock(0)) return 3;
    std::puts("locked");
    std::fflush(stdout);
    return app.exec();
}
