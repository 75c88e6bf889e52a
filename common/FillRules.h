#pragma once

#include <QString>
#include <optional>

// What the whole-form filler and the single-field filler decide alike.
namespace pandrel::FillRules {

// Whether an INPUT of this type (upper case) takes text.
bool isTextType(const QString& type);

// The current profile slot from the stored "Flag": a decimal number from
// 1 to 32767, blanks around it allowed. Anything else is no profile.
std::optional<short> profileNumber(const QString& flag);

} // namespace pandrel::FillRules
