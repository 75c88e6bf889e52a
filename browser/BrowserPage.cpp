/*
 * Wraps one engine page. LocalFiles translates addresses on the way in and back again for display,
 * and answers from frames of another origin arrive as console messages and leave as the
 * frameReport signal. The mark for a document written by automation is dropped whenever the main
 * frame navigates.
 */
#include "browser/BrowserPage.h"

#include "browser/LocalFiles.h"
#include "browser/PageScript.h"
#include "browserintegration/AppFolder.h"

#include <QTimer>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

namespace pandrel {

BrowserPage::BrowserPage(QWebEngineProfile* profile, QString installDir, WindowFactory newWindow,
                         QObject* parent)
    : QWebEnginePage(profile, parent), m_installDir(std::move(installDir)),
      m_newWindow(std::move(newWindow))
{
    // Frames of another origin cannot be read from the top document: the
    // page script runs in each of them and answers the top's requests.
    QWebEngineScript frames;
    frames.setName(QStringLiteral("pandrel-frames"));
    frames.setSourceCode(PageScript::frameScriptSource());
    frames.setInjectionPoint(QWebEngineScript::DocumentCreation);
    frames.setWorldId(PageScript::worldId());
    frames.setRunsOnSubFrames(true);
    scripts().insert(frames);
}

void BrowserPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level,
                                           const QString& message, int line, const QString& source)
{
    const QJsonObject report = PageScript::frameReport(message);
    // An ordinary message gives an empty object and goes on to the engine; a report is consumed
    // here and never logged.
    if (!report.isEmpty()) {
        emit frameReport(report);
        return;
    }
    QWebEnginePage::javaScriptConsoleMessage(level, message, line, source);
}

void BrowserPage::navigate(const QString& address)
{
    m_written = false;
    setUrl(LocalFiles::loadUrl(address));
}

QUrl BrowserPage::address() const
{
    return LocalFiles::displayUrl(url());
}

bool BrowserPage::isTrusted() const
{
    if (m_written) return true;
    return AppFolder::isInside(LocalFiles::localPath(url()), m_installDir);
}

bool BrowserPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame)
{
    const QUrl target = LocalFiles::loadUrl(url);
    // A written document stays trusted only until the page shows another one.
    if (isMainFrame) m_written = false;
    // The request is refused and its rewritten target loaded from the event loop, so setUrl does
    // not re-enter the navigation being decided. loadUrl must leave its own results unchanged, or
    // the new request would be refused and queued again without end.
    if (isMainFrame && target != url) {
        QTimer::singleShot(0, this, [this, target] { setUrl(target); });
        return false;
    }
    return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
}

QWebEnginePage* BrowserPage::createWindow(WebWindowType type)
{
    Q_UNUSED(type);
    return m_newWindow ? m_newWindow() : nullptr;
}

} // namespace pandrel
