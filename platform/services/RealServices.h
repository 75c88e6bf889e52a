#pragma once

#include "platform/Services.h"

#include <memory>

namespace pandrel {

// The real platform stand-ins a program runs on, owned together.
class RealServices {
public:
    virtual ~RealServices() = default;
    virtual const Services& services() const = 0;
};

// Opens the per-user settings store and hives (PANDREL_USER_DIR,
// PANDREL_MACHINE_DIR), the X11 window system and keyboard when a display is
// set, the browser client on the session bus, Qt message boxes and the shell.
std::unique_ptr<RealServices> makeRealServices();

} // namespace pandrel
