#pragma once

// Helpers for driving the real resident program on the test's own display.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QThread>

namespace pandrel::test {

inline const QString kAppDir = QStringLiteral(PANDREL_APPDIR);
inline const QString kResidentTitle = QStringLiteral("^         10$");

template <class F> bool waitUntil(F cond, int ms = 20000)
{
    const QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        if (cond()) return true;
        QCoreApplication::processEvents();
        QThread::msleep(50);
    }
    return cond();
}

inline QString run(const QString& program, const QStringList& args, int* exitCode = nullptr)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(30000)) {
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

inline QStringList windowsNamed(const QString& pattern)
{
    return xdotool({"search", "--name", pattern}).split('\n', Qt::SkipEmptyParts);
}

inline QString reg(const QStringList& args, int* exitCode = nullptr)
{
    return run(kAppDir + QStringLiteral("/pandrel-reg"), args, exitCode);
}

struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;
};

inline Geometry geometryOf(const QString& window)
{
    Geometry g;
    const QString out = xdotool({"getwindowgeometry", window});
    const auto pos = QRegularExpression("Position: (-?\\d+),(-?\\d+)").match(out);
    const auto size = QRegularExpression("Geometry: (\\d+)x(\\d+)").match(out);
    if (pos.hasMatch()) g = {pos.captured(1).toInt(), pos.captured(2).toInt(), 0, 0};
    if (size.hasMatch()) {
        g.width = size.captured(1).toInt();
        g.height = size.captured(2).toInt();
    }
    return g;
}

// A close request as the window manager's close box sends it.
void requestClose(const QString& window);

// The notification icon: the resident process's small window in the tray.
inline QString trayIconWindow(qint64 pid)
{
    for (const QString& w :
         xdotool({"search", "--pid", QString::number(pid)}).split('\n', Qt::SkipEmptyParts)) {
        const Geometry g = geometryOf(w);
        if (g.width > 4 && g.width <= 64 && g.height > 4 && g.height <= 64) return w;
    }
    return {};
}

// Answers a message box by its title with the Return key.
inline bool answerMessageBox(const QString& titlePattern)
{
    QStringList boxes;
    if (!waitUntil([&] { return !(boxes = windowsNamed(titlePattern)).isEmpty(); })) return false;
    xdotool({"windowactivate", "--sync", boxes.first()});
    xdotool({"key", "--clearmodifiers", "Return"});
    return waitUntil([&] { return windowsNamed(titlePattern).isEmpty(); });
}

} // namespace pandrel::test
