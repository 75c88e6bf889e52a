#pragma once

#include "platform/Keyboard.h"
#include "platform/WindowSystem.h"

#include <QString>
#include <functional>

namespace pandrel::test {

// Types into a string instead of a window, with the real keyboard's rule:
// before every key the target must be the active window, else it stops.
class FakeKeyboard final : public IKeyboard {
public:
    explicit FakeKeyboard(IWindowSystem& windows) : m_windows(windows) {}

    bool typeText(const QString& text, WindowId target) override
    {
        ++calls;
        for (QChar c : text) {
            if (m_windows.activeWindow() != target) return false;
            typed += c;
            if (afterKey) afterKey(c);
        }
        return true;
    }

    QString typed;
    int calls = 0;
    // Runs after each key, so a test can take the focus away mid-token.
    std::function<void(QChar)> afterKey;

private:
    IWindowSystem& m_windows;
};

} // namespace pandrel::test
