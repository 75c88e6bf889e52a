#pragma once

#include <QJsonObject>
#include <QWebEnginePage>
#include <functional>

namespace pandrel {

// A page of a browser window: loads .htt files as HTML, knows whether its
// document may host controls, and opens pages' new windows through the owner.
class BrowserPage final : public QWebEnginePage {
    Q_OBJECT
public:
    using WindowFactory = std::function<QWebEnginePage*()>;

    BrowserPage(QWebEngineProfile* profile, QString installDir, WindowFactory newWindow,
                QObject* parent = nullptr);

    void navigate(const QString& address);
    // The address as the user knows it (a .htt file shows as the file).
    QUrl address() const;
    // Files of the install directory, and documents written by automation.
    bool isTrusted() const;
    void setWrittenByAutomation() { m_written = true; }

signals:
    // A frame of another origin answered a request of the top document.
    void frameReport(const QJsonObject& report);

protected:
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message,
                                  int line, const QString& source) override;
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage* createWindow(WebWindowType type) override;

private:
    QString m_installDir;
    WindowFactory m_newWindow;
    bool m_written = false;
};

} // namespace pandrel
