/*
 * Translates between the addresses people see and the URLs the engine loads. Local .htt files
 * travel under a private scheme, other URLs pass unchanged, and displayUrl reverses the mapping.
 * registerScheme has to run before the application object is created.
 */
#include "browser/LocalFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QWebEngineUrlScheme>

namespace pandrel {

const char* LocalFiles::scheme()
{
    return "pandrel-local";
}

void LocalFiles::registerScheme()
{
    QWebEngineUrlScheme s(scheme());
    s.setSyntax(QWebEngineUrlScheme::Syntax::Path);
    // Local like file: web pages cannot reach it, local pages may link to files.
    s.setFlags(QWebEngineUrlScheme::LocalScheme | QWebEngineUrlScheme::LocalAccessAllowed);
    QWebEngineUrlScheme::registerScheme(s);
}

QUrl LocalFiles::loadUrl(const QString& address)
{
    const QString a = address.trimmed();
    if (a.startsWith(QLatin1Char('/'))) return loadUrl(QUrl::fromLocalFile(a));
    // An existing file, relative to the working directory, wins over reading the text as a web
    // address.
    if (QFileInfo::exists(a)) return loadUrl(QUrl::fromLocalFile(QFileInfo(a).absoluteFilePath()));
    return loadUrl(QUrl::fromUserInput(a));
}

QUrl LocalFiles::loadUrl(const QUrl& url)
{
    if (!url.isLocalFile() || !url.path().endsWith(QLatin1String(".htt"), Qt::CaseInsensitive))
        return url;
    QUrl u;
    u.setScheme(QString::fromLatin1(scheme()));
    u.setPath(url.path());
    u.setQuery(url.query());
    u.setFragment(url.fragment());
    return u;
}

QUrl LocalFiles::displayUrl(const QUrl& loaded)
{
    if (loaded.scheme() != QLatin1String(scheme())) return loaded;
    QUrl u = QUrl::fromLocalFile(loaded.path());
    u.setQuery(loaded.query());
    u.setFragment(loaded.fragment());
    return u;
}

QString LocalFiles::localPath(const QUrl& url)
{
    if (url.isLocalFile()) return url.toLocalFile();
    if (url.scheme() == QLatin1String(scheme())) return url.path();
    // Empty means the URL names no local file.
    return {};
}

} // namespace pandrel
