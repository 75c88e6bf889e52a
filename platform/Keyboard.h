#pragma once

#include "platform/WindowSystem.h"

#include <QString>

namespace pandrel {

class IKeyboard {
public:
    virtual ~IKeyboard() = default;
    // Types each character of text as itself into target, which must be the
    // active window before every key; stops at the first key it cannot send
    // there and returns false. Returns after the keys have been handled.
    virtual bool typeText(const QString& text, WindowId target) = 0;
};

} // namespace pandrel
