#pragma once

#include <QWebEngineUrlSchemeHandler>

namespace pandrel {

// Serves local files for LocalFiles::scheme(): .htt and .htm(l) as HTML, the
// rest by their content type.
class LocalSchemeHandler final : public QWebEngineUrlSchemeHandler {
    Q_OBJECT
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    void requestStarted(QWebEngineUrlRequestJob* job) override;
};

} // namespace pandrel
