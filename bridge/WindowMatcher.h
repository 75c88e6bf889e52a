#pragma once

#include "platform/WindowSystem.h"

#include <QHash>
#include <QString>
#include <vector>

namespace pandrel {

// Which window on the screen shows which of the browser's windows. The
// browser knows its windows by number, the screen by X11 id; what both know
// is the active tab's title (the screen's title starts with it) and the
// order: the most recently focused browser window is the frontmost of the
// browser's windows on the screen.
class WindowMatcher final {
public:
    struct BrowserWindow {
        uint id = 0;
        QString title; // the active tab's title
        int rank = 0;  // 0: focused last
    };
    struct ScreenWindow {
        WindowId id = 0;
        QString title;
    };

    // screen: the browser process's top-level windows, frontmost first.
    static QHash<uint, WindowId> match(std::vector<BrowserWindow> browser,
                                       const std::vector<ScreenWindow>& screen);
};

} // namespace pandrel
