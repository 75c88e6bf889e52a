#pragma once

// The trigger channel between the browser-side trigger components and the
// resident program: the caption they find its window by and the tokens they
// type into it. Both programs take these names from here.
namespace pandrel::trigger {

// Nine blanks, then "10".
inline constexpr const char* kResidentCaption = "         10";

// Typed by KEY1pop (Trellin): the profile menu.
inline constexpr const char* kProfileMenu = "|[]|";
// Typed by KEY2pop (Verdane): the options menu with the site list.
inline constexpr const char* kOptionsMenu = "|aa|";
// Typed by popit (Quopple): the field menu.
inline constexpr const char* kFieldMenu = "|:|";

} // namespace pandrel::trigger
