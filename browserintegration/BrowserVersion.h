#pragma once

#include "platform/Registry.h"

#include <QString>
#include <optional>

namespace pandrel {

// The browser version its installation records in the machine hive, which the
// resident program reads to decide how its strip starts and whether first-run
// set-up shows the toolbar hint.
class BrowserVersion final {
public:
    // The installation step: records ours. False when the hive cannot be written.
    static bool record(IRegistry& registry);
    // The version the bundled browser records.
    static QString ours();
    // The recorded value: text without its terminating null, or a number;
    // nothing when the key or value is missing.
    static std::optional<RegValue> read(IRegistry& registry);
};

} // namespace pandrel
