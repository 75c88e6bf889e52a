#pragma once

#include <QString>
#include <QUrl>

namespace pandrel {

// Local files ending in .htt are HTML pages. The engine would offer them as
// downloads, so they load through a scheme of our own that serves local files
// with the right type; the address shown is still the file's.
class LocalFiles {
public:
    static const char* scheme();
    // Registers the scheme with the engine; before the application object exists.
    static void registerScheme();
    // The address the engine loads for a user-given address or file path.
    static QUrl loadUrl(const QString& address);
    static QUrl loadUrl(const QUrl& url);
    // The address shown to the user and to automation.
    static QUrl displayUrl(const QUrl& loaded);
    // The local file behind an address, or empty for anything else.
    static QString localPath(const QUrl& url);
};

} // namespace pandrel
