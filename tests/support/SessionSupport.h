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

} // namespace pandrel::test
