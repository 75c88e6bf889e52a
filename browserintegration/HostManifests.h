#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace pandrel {

// The native messaging host manifests that tell Chromium and Firefox where
// pandrel-bridge is and which extension may start it. They are the browsers'
// registration of Pandrel, like the registry keys of the bundled browser:
// written per user at every start of the resident program, removed by the
// uninstaller, written system-wide by the installation.
class HostManifests final {
public:
    static constexpr const char* kHostName = "org.pandrel.bridge";
    // The ID that the fixed key of extension/manifest.chromium.json gives.
    static constexpr const char* kChromiumExtensionId = "ejkngcnjhkbmjfabgpacifekdgenadbh";
    static constexpr const char* kFirefoxExtensionId = "pandrel@pandrel.org";
    static constexpr const char* kProgram = "pandrel-bridge";

    static QByteArray chromium(const QString& appDir);
    static QByteArray firefox(const QString& appDir);

    // The per-user folders under home.
    static QString chromiumUserDir(const QString& home);
    static QString firefoxUserDir(const QString& home);

    // Writes both manifests for the bridge in appDir; a file that already
    // says the same is left alone. False when one could not be written.
    static bool write(const QString& appDir, const QString& chromiumDir, const QString& firefoxDir);
    static bool installForUser(const QString& appDir, const QString& home);
    // Removes the per-user manifests; the folders stay, they are the browsers'.
    static void removeForUser(const QString& home);
};

} // namespace pandrel
