#pragma once

#include <QString>

namespace pandrel {

// Per-user protection of secrets at rest.
class IDataProtection {
public:
    virtual ~IDataProtection() = default;
    // Opaque text: a version prefix and the encrypted bytes in base64.
    virtual QString protect(const QString& clear) = 0;
    // The clear text, or the empty string when the text does not decrypt.
    virtual QString unprotect(const QString& opaque) = 0;
};

} // namespace pandrel
