#pragma once

#include "components/BrowserAccess.h"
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
// set, Qt message boxes and the shell; browser: the browser client, or null
// where there is none (the browser's own process).
std::unique_ptr<RealServices> makeRealServices(std::unique_ptr<IBrowserAccess> browser);

// The same with the client of the bundled browser on the session bus
// (pandrel_services).
std::unique_ptr<RealServices> makeRealServices();

} // namespace pandrel
