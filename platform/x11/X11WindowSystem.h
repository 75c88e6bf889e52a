#pragma once

#include "platform/WindowSystem.h"

#include <QLoggingCategory>
#include <QString>
#include <vector>

struct _XDisplay;

namespace pandrel {

Q_DECLARE_LOGGING_CATEGORY(lcX11)

// Top-level windows on X11: the window manager's client list (EWMH) when one
// runs, the root window's stacking order otherwise. Opens its own connection
// to $DISPLAY; without a display every query answers "no window".
class X11WindowSystem final : public IWindowSystem {
public:
    X11WindowSystem();
    ~X11WindowSystem() override;
    X11WindowSystem(const X11WindowSystem&) = delete;
    X11WindowSystem& operator=(const X11WindowSystem&) = delete;

    std::vector<WindowId> topLevelWindows() override;
    QString windowTitle(WindowId window) override;
    WindowId findWindow(const QString& title) override;
    bool isMinimised(WindowId window) override;
    void restore(WindowId window) override;
    void raiseAndActivate(WindowId window) override;
    void setTopmost(WindowId window) override;
    WindowId activeWindow() override;
    std::int64_t processId(WindowId window) override;
    void returnFocusToManaged() override;

    bool hasDisplay() const { return m_display != nullptr; }
    // Whether an EWMH window manager answers for the screen.
    bool windowManagerRuns();

private:
    unsigned long atom(const char* name);
    std::vector<unsigned long> windowListProperty(unsigned long window, const char* property);
    std::vector<WindowId> rootChildren();
    // The child of the root that holds this window: the manager's frame.
    WindowId frameOf(WindowId window);
    void sendClientMessage(WindowId window, const char* type, long l0, long l1, long l2);
    // A mapped window that asked no manager to handle it (override-redirect).
    bool isUnmanaged(WindowId window);

    _XDisplay* m_display = nullptr;
    unsigned long m_root = 0;
};

} // namespace pandrel
