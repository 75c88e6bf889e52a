#pragma once

// Polling and helper programs for tests that drive real programs on the
// test's own display.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QThread>

namespace pandrel::test {

// Polls cond, keeping this process's events running, until it holds or ms pass.
template <class F> bool waitUntil(F cond, int ms = 30000, int stepMs = 50)
{
    const QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        if (cond()) return true;
        QCoreApplication::processEvents();
        QThread::msleep(stepMs);
    }
    return cond();
}

// Runs program to its end and returns its output, trimmed; empty (exit code
// -1) when it did not end within timeoutMs, after killing it.
inline QString run(const QString& program, const QStringList& args, int* exitCode = nullptr,
                   int timeoutMs = 30000)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        if (exitCode) *exitCode = -1;
        return {};
    }
    if (exitCode) *exitCode = p.exitCode();
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

inline QString xdotool(const QStringList& args)
{
    return run(QStringLiteral("xdotool"), args);
}

// The windows `xdotool search ARGS` finds. A window that goes away while
// xdotool walks the tree ends the search with an X error and no output, and
// a menu opening or closing is just such a moment: that search does not
// count, it runs again.
inline QStringList searchWindows(const QStringList& args)
{
    for (int attempt = 0; attempt < 20; ++attempt) {
        QProcess p;
        p.start(QStringLiteral("xdotool"), QStringList{QStringLiteral("search")} + args);
        if (!p.waitForFinished(30000)) {
            p.kill();
            p.waitForFinished();
            continue;
        }
        if (p.readAllStandardError().contains("X Error")) continue;
        return QString::fromUtf8(p.readAllStandardOutput())
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    return {};
}

// How many visible windows of the program whose WM_CLASS is cls are mapped;
// a menu that opens adds one.
inline int visibleWindows(const QString& cls)
{
    return int(
        searchWindows({QStringLiteral("--onlyvisible"), QStringLiteral("--class"), cls}).size());
}

} // namespace pandrel::test
