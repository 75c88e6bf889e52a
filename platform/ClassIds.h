#pragma once

// The product's fixed class identifiers.
namespace pandrel::clsid {
inline constexpr const char* Fillin = "{6E0B2A41-5C3D-4F7A-9B12-3A4C5D6E7F01}";   // Plenvo.Fillin
inline constexpr const char* FindIE = "{6E0B2A41-5C3D-4F7A-9B12-3A4C5D6E7F02}";   // Scoutel.FindIE
inline constexpr const char* KeyTxt = "{6E0B2A41-5C3D-4F7A-9B12-3A4C5D6E7F03}";   // Tessik.KeyTxt
inline constexpr const char* AFDlg = "{6E0B2A41-5C3D-4F7A-9B12-3A4C5D6E7F04}";    // Hintara.AFDlg
inline constexpr const char* KEY1pop = "{6E0B2A41-5C3D-4F7A-9B12-3A4C5D6E7F05}";  // Trellin.KEY1pop
inline constexpr const char* KEY2pop = "{6E0B2A41-5C3D-4F7A-9B12-3A4C5D6E7F06}";  // Verdane.KEY2pop
inline constexpr const char* popit = "{6E0B2A41-5C3D-4F7A-9B12-3A4C5D6E7F07}";    // Quopple.popit
inline constexpr const char* Dossel = "{6E0B2A41-5C3D-4F7A-9B12-3A4C5D6E7F08}";   // ActXpageInfo.Dossel
inline constexpr const char* Glintel = "{6E0B2A41-5C3D-4F7A-9B12-3A4C5D6E7F09}";  // IE5btn.Glintel
// The browser's script-button class for toolbar buttons.
inline constexpr const char* ScriptButton = "{1FBA04EE-3024-11D2-8F1F-0000F87ABD16}";
} // namespace pandrel::clsid
