#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QString>
#include <QThread>

namespace pandrel::test {

inline void ensureApp()
{
    if (QCoreApplication::instance()) return;
    static int argc = 1;
    static char name[] = "browser-test";
    static char* argv[] = {name, nullptr};
    new QCoreApplication(argc, argv);
}

// Polls cond until it holds or the bound passes.
template <class F> bool waitUntil(F cond, int ms = 30000)
{
    const QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        if (cond()) return true;
        QCoreApplication::processEvents();
        QThread::msleep(50);
    }
    return cond();
}

inline QString run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(30000)) return {};
    return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
}

inline QString xdotool(const QStringList& args)
{
    return run(QStringLiteral("xdotool"), args);
}

inline QString page(const char* name)
{
    return QStringLiteral(PANDREL_SOURCE_DIR "/tests/browser/pages/") + QLatin1String(name);
}

inline QString browserProgram()
{
    return QStringLiteral(PANDREL_APPDIR "/pandrel-browser");
}

} // namespace pandrel::test
