#pragma once

#include <QLatin1String>

// Where the browser automation interface is served and the errors its servers
// answer with. The methods and their arguments are org.pandrel.Browser.xml's
// beside this file; Qt's tools generate the servers' adaptors and the client's
// proxy (BrowserProxy, "browserproxy.h") from it.
namespace pandrel::BrowserInterface {

// The bundled browser's name on the session bus, and the object every server
// of the interface exports.
inline constexpr QLatin1String kService{"org.pandrel.Browser"};
inline constexpr QLatin1String kObjectPath{"/org/pandrel/Browser"};
// Each bridge of a desktop browser (pandrel-bridge) serves under this prefix
// followed by a name of its own ("p" and its process id).
inline constexpr QLatin1String kBridgeServicePrefix{"org.pandrel.Browser.Bridge."};

// The definition itself, built into pandrel_browser_interface as a Qt
// resource, for a server that passes the calls on by their definition.
inline constexpr QLatin1String kDefinition{":/org/pandrel/org.pandrel.Browser.xml"};
inline constexpr QLatin1String kInterface{"org.pandrel.Browser"};

// How long a caller waits for an answer. The calls the definition marks with
// this annotation (value "long") touch a whole page and may take as long as
// a large document does.
inline constexpr QLatin1String kWaitAnnotation{"org.pandrel.Browser.Wait"};
inline constexpr int kShortCallMs = 30000;
inline constexpr int kLongCallMs = 300000;

// Errors, distinct from empty answers.
namespace Error {
inline constexpr QLatin1String NoWindow{"org.pandrel.Browser.Error.NoWindow"};
// The document or element no longer exists, the window closed while
// answering, or the page's process ended.
inline constexpr QLatin1String Gone{"org.pandrel.Browser.Error.Gone"};
inline constexpr QLatin1String OutOfRange{"org.pandrel.Browser.Error.OutOfRange"};
inline constexpr QLatin1String NoProperty{"org.pandrel.Browser.Error.NoProperty"};
inline constexpr QLatin1String NoElement{"org.pandrel.Browser.Error.NoElement"};
inline constexpr QLatin1String Script{"org.pandrel.Browser.Error.Script"};
// The element is not one a person can see, so nothing is written into it.
inline constexpr QLatin1String Unseen{"org.pandrel.Browser.Error.Unseen"};
} // namespace Error

} // namespace pandrel::BrowserInterface
