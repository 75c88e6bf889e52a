#pragma once

#include <QString>
#include <cstdint>
#include <vector>

namespace pandrel {

// A top-level window handle: the 32-bit X11 window id; 0 is no window.
using WindowId = std::uint32_t;

class IWindowSystem {
public:
    virtual ~IWindowSystem() = default;
    // Every top-level window, frontmost first.
    virtual std::vector<WindowId> topLevelWindows() = 0;
    virtual QString windowTitle(WindowId window) = 0;
    // The first top-level window whose title is exactly this text, or 0.
    virtual WindowId findWindow(const QString& title) = 0;
    virtual bool isMinimised(WindowId window) = 0;
    virtual void restore(WindowId window) = 0;
    virtual void raiseAndActivate(WindowId window) = 0;
    virtual void setTopmost(WindowId window) = 0;
    virtual WindowId activeWindow() = 0;
    // The process that owns the window (_NET_WM_PID), or 0 when it does not say.
    virtual std::int64_t processId(WindowId window)
    {
        (void)window;
        return 0;
    }
    // Gives the keyboard back to the window the window manager holds active,
    // after a window no manager handles took it; nothing where there is none.
    virtual void returnFocusToManaged() {}
};

} // namespace pandrel
