#pragma once

#include <QString>

namespace pandrel {

// The user's own copy of the resident program's autostart entry. The
// installation starts Kestrup at login from the system's autostart folder; a
// desktop's session settings turn that off for one user by writing a copy of
// the same name into the user's autostart folder. The uninstaller removes
// the copy with the rest of the user's part, so nothing of Pandrel stays in
// the user's session.
class UserAutostart final {
public:
    // $XDG_CONFIG_HOME/autostart/<entry>, by default under ~/.config.
    static QString entryFile();
    // True when no such entry is left.
    static bool remove(const QString& entryFile = UserAutostart::entryFile());
};

} // namespace pandrel
