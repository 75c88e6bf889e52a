#include "browser/ScriptPageRunner.h"

#include "browser/BrowserApp.h"
#include "browser/BrowserExtensions.h"
#include "browser/LocalFiles.h"
#include "platform/ComponentRuntime.h"

#include <QPointer>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

namespace pandrel {
namespace {

// Defined before the page's own script runs; it only records what the script
// asks for, the objects are made by the browser once the script is done.
const char* const kShim = R"JS(
(function () {
  var asked = [];
  Object.defineProperty(window, '__pandrelAsked', {value: asked});
  window.ActiveXObject = function (progId) { asked.push(String(progId)); };
})();
)JS";

} // namespace

ScriptPageRunner::ScriptPageRunner(QWebEngineProfile* profile, IRegistry* registry,
                                   IComponentRuntime* runtime, QString installDir, QObject* parent)
    : QObject(parent), m_profile(profile), m_registry(registry), m_runtime(runtime),
      m_installDir(std::move(installDir))
{
}

bool ScriptPageRunner::run(const QString& path)
{
    if (!m_registry || !BrowserExtensions::isRegisteredScript(*m_registry, path) ||
        !LocalFiles::isInside(path, m_installDir)) {
        qCWarning(lcBrowser, "%s is not a registered script page", qPrintable(path));
        return false;
    }
    auto* page = new QWebEnginePage(m_profile, this);
    QWebEngineScript shim;
    shim.setName(QStringLiteral("pandrel-activex"));
    shim.setSourceCode(QString::fromLatin1(kShim));
    shim.setInjectionPoint(QWebEngineScript::DocumentCreation);
    shim.setWorldId(QWebEngineScript::MainWorld);
    shim.setRunsOnSubFrames(false);
    page->scripts().insert(shim);

    QPointer<ScriptPageRunner> self(this);
    connect(page, &QWebEnginePage::loadFinished, this, [self, page, path](bool) {
        page->runJavaScript(
            QStringLiteral("window.__pandrelAsked ? window.__pandrelAsked.slice() : []"),
            QWebEngineScript::MainWorld, [self, page, path](const QVariant& result) {
                if (!self) return; // the page went with it
                QStringList created;
                for (const QVariant& v : result.toList()) {
                    const QString progId = v.toString();
                    if (!self->m_runtime) break;
                    // Created and dropped: the last release runs the object's work.
                    ComPtr<> object = self->m_runtime->createByProgId(progId);
                    if (object)
                        created.append(progId);
                    else
                        qCWarning(lcBrowser, "cannot create %s", qPrintable(progId));
                }
                // Only now: a trigger's release handles events while it waits,
                // and the page holding this callback must outlive it.
                page->deleteLater();
                emit self->finished(path, created);
            });
    });
    page->setUrl(LocalFiles::loadUrl(QUrl::fromLocalFile(path)));
    return true;
}

} // namespace pandrel
