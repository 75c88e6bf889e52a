#include "platform/shell/PosixShell.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>

#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

namespace pandrel {

namespace {

// Whether the desktop names a program for the file's type. xdg-open fails
// only seconds after it started, once every route it knows has failed; the
// question it asks first is quick. Without xdg-mime, or without an answer in
// time, xdg-open is left to try.
bool desktopHasOpener(const QString& file)
{
    QProcess query;
    query.start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"),
                                             QMimeDatabase().mimeTypeForFile(file).name()});
    if (!query.waitForStarted()) return true;
    if (!query.waitForFinished(5000)) {
        query.kill();
        query.waitForFinished();
        return true;
    }
    if (query.exitStatus() != QProcess::NormalExit || query.exitCode() != 0) return true;
    return !query.readAllStandardOutput().trimmed().isEmpty();
}

} // namespace

bool PosixShell::spawn(const QString& program, bool searchPath, const QStringList& args,
                       const QString& workingDir)
{
    if (program.isEmpty()) return false;
    std::vector<QByteArray> storage;
    storage.reserve(static_cast<size_t>(args.size()) + 1);
    storage.push_back(QFile::encodeName(program));
    for (const QString& arg : args)
        storage.push_back(arg.toUtf8());
    std::vector<char*> argv;
    for (QByteArray& item : storage)
        argv.push_back(item.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const QByteArray dir = QFile::encodeName(workingDir);
    if (!workingDir.isEmpty()) posix_spawn_file_actions_addchdir_np(&actions, dir.constData());
    // The program starts on its own: its own session, default signal handling
    // and no signals blocked, whatever the calling thread had.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int sig : {SIGPIPE, SIGCHLD, SIGINT, SIGTERM, SIGHUP, SIGQUIT})
        sigaddset(&defaults, sig);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr,
                             POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);
    pid_t pid = 0;
    const int rc = searchPath ? posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), environ)
                              : posix_spawn(&pid, argv[0], &actions, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return false;
    // Reap the child when it ends so it never lingers as a zombie.
    std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

bool PosixShell::startProgram(const QString& path, const QStringList& args,
                              const QString& workingDir)
{
    QString program = path;
    if (!QDir::isAbsolutePath(program) && !workingDir.isEmpty())
        program = QDir(workingDir).absoluteFilePath(program);
    if (!QDir::isAbsolutePath(program)) program = QFileInfo(program).absoluteFilePath();
    return spawn(program, false, args, workingDir);
}

bool PosixShell::openDocument(const QString& path, const QString& workingDir)
{
    if (path.isEmpty()) return false;
    QString target = path;
    // A relative name is the working folder's file; made absolute it can never
    // read as an option of xdg-open.
    const bool isUrl = path.contains(QStringLiteral("://"));
    if (!isUrl && !QDir::isAbsolutePath(target)) {
        const QDir base(workingDir.isEmpty() ? QDir::currentPath() : workingDir);
        target = base.absoluteFilePath(target);
        if (!desktopHasOpener(target)) return false;
    }
    return spawn(QStringLiteral("xdg-open"), true, {target}, workingDir);
}

} // namespace pandrel
