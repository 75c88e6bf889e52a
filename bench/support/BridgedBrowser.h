#pragma once

#include "components/browseraccess/DBusBrowser.h"

#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <optional>

namespace pandrel::bench {

// Chromium or Firefox ESR as a user runs it with Pandrel: the extension
// loaded on a fresh profile and the host manifests installed for this user,
// so that the browser starts pandrel-bridge, which serves its windows on the
// session bus. Ends the browser when it goes.
class BridgedBrowser final {
public:
    enum class Kind { Chromium, Firefox };

    explicit BridgedBrowser(Kind kind);
    ~BridgedBrowser();
    BridgedBrowser(const BridgedBrowser&) = delete;
    BridgedBrowser& operator=(const BridgedBrowser&) = delete;

    // "chromium" or "firefox"; nothing for any other word.
    static std::optional<Kind> kindOf(const QString& word);
    static const char* name(Kind kind);

    // Starts the browser on url and waits up to ms for its bridge to serve
    // a window; that window, or null.
    std::unique_ptr<DBusBrowser> start(const QString& url, int ms);

    // Ends the browser and waits, bounded, until its bridge has left the bus.
    void stop();

private:
    QStringList arguments(const QString& url);

    Kind m_kind;
    QTemporaryDir m_profile;
    QProcess m_process;
};

} // namespace pandrel::bench
