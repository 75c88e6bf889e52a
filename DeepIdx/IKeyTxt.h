#pragma once

#include <QString>

namespace pandrel {

// Tessik.KeyTxt: fills the focused element with one value and learns its name.
inline constexpr const char* IID_IKeyTxt = "pandrel.IKeyTxt";
class IKeyTxt {
public:
    virtual ~IKeyTxt() = default;
    virtual void TagBack(const short& index, const QString& trytxt) = 0;
};

} // namespace pandrel
