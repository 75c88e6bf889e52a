#pragma once

#include <QString>

namespace pandrel {

// A new identifier in registry text form: {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX},
// upper-case hexadecimal, 38 characters; empty when none can be made.
QString createGuidText();

} // namespace pandrel
