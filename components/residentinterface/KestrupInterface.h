#pragma once

#include <QLatin1String>

// Where the resident program serves its menus and commands and the names its
// callers use. The methods and their arguments are org.pandrel.Kestrup.xml's
// beside this file; Qt's tools generate the resident program's adaptor and
// the callers' proxy (KestrupProxy, "kestrupproxy.h") from it.
namespace pandrel::KestrupInterface {

inline constexpr QLatin1String kService{"org.pandrel.Kestrup"};
inline constexpr QLatin1String kObjectPath{"/org/pandrel/Kestrup"};

// The commands Choose runs: the resident window's menu handlers.
namespace Command {
inline constexpr QLatin1String Web{"mnu_Web"};
inline constexpr QLatin1String Key{"mnu_Key"};
inline constexpr QLatin1String Site{"mnu_IEaddress"};
inline constexpr QLatin1String WebEdit{"mnu_WebEdit1"};
inline constexpr QLatin1String SiteEdit{"mnu_EngingEdit1"};
} // namespace Command

// A window that no server of the browser interface of this user shows.
inline constexpr QLatin1String kErrorNoBrowser{"org.pandrel.Kestrup.Error.NoBrowser"};

} // namespace pandrel::KestrupInterface
