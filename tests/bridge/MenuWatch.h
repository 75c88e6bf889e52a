#pragma once

namespace pandrel::test {

// Menus on the screen: mapped windows that no window manager handles
// (context menus, the button menu, the resident program's popups).
int menusShown();

} // namespace pandrel::test
