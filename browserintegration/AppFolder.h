#pragma once

#include <QString>

namespace pandrel {

// The one rule of what belongs to the install directory: a script page runs,
// and a page is trusted with controls, only when it is a file inside it.
class AppFolder final {
public:
    // A local file inside dir, both resolved first, so that neither ".." nor a
    // link leads out, and a sibling folder whose name starts like dir is not it.
    static bool isInside(const QString& path, const QString& dir);
};

} // namespace pandrel
