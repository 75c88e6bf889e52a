#include "browser/BrowserPage.h"

#include "browser/LocalFiles.h"

#include <QTimer>

namespace pandrel {

BrowserPage::BrowserPage(QWebEngineProfile* profile, QString installDir, WindowFactory newWindow,
                         QObject* parent)
    : QWebEnginePage(profile, parent), m_installDir(std::move(installDir)),
      m_newWindow(std::move(newWindow))
{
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
    return LocalFiles::isInside(LocalFiles::localPath(url()), m_installDir);
}

bool BrowserPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame)
{
    const QUrl target = LocalFiles::loadUrl(url);
    // A written document stays trusted only until the page shows another one.
    if (isMainFrame) m_written = false;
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
