#pragma once

#include "platform/Keyboard.h"
#include "platform/WindowSystem.h"

#include <QString>

struct _XDisplay;

namespace pandrel {

// Types text through the XTest extension, each character as itself. A
// character the keymap lacks goes through a spare keycode that is remapped
// for that key and restored afterwards.
class XTestKeyboard final : public IKeyboard {
public:
    explicit XTestKeyboard(IWindowSystem& windows);
    ~XTestKeyboard() override;
    XTestKeyboard(const XTestKeyboard&) = delete;
    XTestKeyboard& operator=(const XTestKeyboard&) = delete;

    bool typeText(const QString& text, WindowId target) override;

    // How long one key may take to reach the target program.
    static constexpr int kHandledTimeoutMs = 2000;

private:
    bool typeCharacter(unsigned long keysym, WindowId target);
    bool waitUntilHandled(WindowId target);
    bool supportsPing(WindowId target);

    IWindowSystem& m_windows;
    _XDisplay* m_display = nullptr;
    bool m_xtest = false;
    unsigned long m_pingSerial = 0;
};

} // namespace pandrel
