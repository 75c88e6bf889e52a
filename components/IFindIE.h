#pragma once

#include "platform/BrowserAccess.h"

namespace pandrel {

// Scoutel.FindIE: on creation finds the frontmost browser window, or supplies a
// new invisible browser.
inline constexpr const char* IID_IFindIE = "pandrel.IFindIE";
class IFindIE {
public:
    virtual ~IFindIE() = default;
    virtual IBrowser* IEnow() = 0; // owned by the object
    virtual void setIEnow(std::unique_ptr<IBrowser> browser) = 0;
    virtual bool IEexist() const = 0;
    virtual void setIEexist(bool exist) = 0;
};

} // namespace pandrel
