#pragma once

// Helpers for driving the real resident program on the test's own display.

#include "support/SessionSupport.h"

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

inline QStringList windowsNamed(const QString& pattern)
{
    return searchWindows({"--name", pattern});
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
    for (const QString& w : searchWindows({"--pid", QString::number(pid)})) {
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
