/*
 * Models the desktop as a vector of windows whose order is the stacking order, plus the id of the
 * active one. Raising a window changes both, while the other calls read the stack or set a flag on
 * one window. Part of the calls also log themselves as text, so a test can check their order.
 */
#pragma once

#include "platform/WindowSystem.h"

#include <QString>
#include <QStringList>
#include <algorithm>
#include <vector>

namespace pandrel::test {

// A window stack held in memory, frontmost first, that records what was asked.
class FakeWindowSystem final : public IWindowSystem {
public:
    struct Window {
        WindowId id = 0;
        QString title;
        bool minimised = false;
        bool topmost = false;
        std::int64_t pid = 0; // the owning process; 0: the window does not say
    };

    // Adds a window in front of all others.
    void addFront(WindowId id, const QString& title)
    {
        m_stack.insert(m_stack.begin(), {id, title});
    }
    void addBack(WindowId id, const QString& title) { m_stack.push_back({id, title}); }
    // The pointer goes into the vector, so adding or raising a window can make it stale; look the
    // window up again afterwards.
    Window* find(WindowId id)
    {
        auto it = std::find_if(m_stack.begin(), m_stack.end(),
                               [&](const Window& w) { return w.id == id; });
        return it == m_stack.end() ? nullptr : &*it;
    }

    std::vector<WindowId> topLevelWindows() override
    {
        calls << QStringLiteral("topLevelWindows");
        std::vector<WindowId> ids;
        for (const Window& w : m_stack)
            ids.push_back(w.id);
        return ids;
    }
    QString windowTitle(WindowId window) override
    {
        calls << QStringLiteral("windowTitle %1").arg(window);
        Window* w = find(window);
        return w ? w->title : QString();
    }
    WindowId findWindow(const QString& title) override
    {
        // Needs the exact title, case included; of several windows with the same title the
        // frontmost wins, and 0 means none.
        for (const Window& w : m_stack)
            if (w.title == title) return w.id;
        return 0;
    }
    bool isMinimised(WindowId window) override
    {
        Window* w = find(window);
        return w && w->minimised;
    }
    void restore(WindowId window) override
    {
        calls << QStringLiteral("restore %1").arg(window);
        if (Window* w = find(window)) w->minimised = false;
    }
    void raiseAndActivate(WindowId window) override
    {
        calls << QStringLiteral("raiseAndActivate %1").arg(window);
        auto it = std::find_if(m_stack.begin(), m_stack.end(),
                               [&](const Window& w) { return w.id == window; });
        // For an unknown id the request is logged, but the order and the active window stay as
        // they were.
        if (it == m_stack.end()) return;
        // Copied first, because erasing ends the life of the element the iterator points to.
        Window w = *it;
        m_stack.erase(it);
        m_stack.insert(m_stack.begin(), w);
        m_active = window;
    }
    void setTopmost(WindowId window) override
    {
        calls << QStringLiteral("setTopmost %1").arg(window);
        if (Window* w = find(window)) w->topmost = true;
    }
    WindowId activeWindow() override { return m_active; }
    std::int64_t processId(WindowId window) override
    {
        Window* w = find(window);
        return w ? w->pid : 0;
    }

    QStringList calls;

private:
    std::vector<Window> m_stack;
    // 0 until a window is raised; addFront() does not make its window active.
    WindowId m_active = 0;
};

} // namespace pandrel::test
