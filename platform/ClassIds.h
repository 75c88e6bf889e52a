#pragma once

// The product's fixed class identifiers, and beside each the ProgID it is
// registered and created by (the library's name, a full stop, the class).
namespace pandrel {

namespace clsid {
inline constexpr const char* Fillin = "{6E0B2A41-5C3D-4F7A-9B12-3A4C5D6E7F01}";
inline constexpr const char* FindIE = "{6E0B2A41-5C3D-4F7A-9B12-3A4C5D6E7F02}";
inline constexpr const char* KeyTxt = "{6E0B2A41-5C3D-4F7A-9B12-3A4C5D6E7F03}";
inline constexpr const char* AFDlg = "{6E0B2A41-5C3D-4F7A-9B12-3A4C5D6E7F04}";
inline constexpr const char* KEY1pop = "{6E0B2A41-5C3D-4F7A-9B12-3A4C5D6E7F05}";
inline constexpr const char* KEY2pop = "{6E0B2A41-5C3D-4F7A-9B12-3A4C5D6E7F06}";
inline constexpr const char* popit = "{6E0B2A41-5C3D-4F7A-9B12-3A4C5D6E7F07}";
inline constexpr const char* Dossel = "{6E0B2A41-5C3D-4F7A-9B12-3A4C5D6E7F08}";
inline constexpr const char* Glintel = "{6E0B2A41-5C3D-4F7A-9B12-3A4C5D6E7F09}";
// The browser's script-button class for toolbar buttons.
inline constexpr const char* ScriptButton = "{1FBA04EE-3024-11D2-8F1F-0000F87ABD16}";
} // namespace clsid

namespace progid {
inline constexpr const char* Fillin = "Plenvo.Fillin";
inline constexpr const char* FindIE = "Scoutel.FindIE";
inline constexpr const char* KeyTxt = "Tessik.KeyTxt";
inline constexpr const char* AFDlg = "Hintara.AFDlg";
inline constexpr const char* KEY1pop = "Trellin.KEY1pop";
inline constexpr const char* KEY2pop = "Verdane.KEY2pop";
inline constexpr const char* popit = "Quopple.popit";
inline constexpr const char* Dossel = "ActXpageInfo.Dossel";
inline constexpr const char* Glintel = "IE5btn.Glintel";
} // namespace progid

} // namespace pandrel
