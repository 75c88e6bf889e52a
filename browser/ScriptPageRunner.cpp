/*
 * Runs a script page in two steps: run() reads it and refuses an unregistered one at once, then a
 * zero timer creates its objects from the event loop and finished() reports the result. The page
 * and path are copied into the timer's function, since the caller's are gone by then.
 */
#include "browser/ScriptPageRunner.h"

#include "browser/BrowserApp.h"
#include "browserintegration/ScriptPage.h"

#include <QPointer>
#include <QTimer>

namespace pandrel {

ScriptPageRunner::ScriptPageRunner(IRegistry* registry, IComponentRuntime* runtime,
                                   QString installDir, QObject* parent)
    : QObject(parent), m_registry(registry), m_runtime(runtime), m_installDir(std::move(installDir))
{
}

bool ScriptPageRunner::run(const QString& path)
{
    const ScriptPage page = ScriptPage::read(m_registry, path, m_installDir);
    switch (page.refusal()) {
    case ScriptPage::Refusal::NotRegistered:
        qCWarning(lcBrowser, "%s is not a registered script page", qPrintable(path));
        return false;
    case ScriptPage::Refusal::Unreadable:
        qCWarning(lcBrowser, "cannot read %s", qPrintable(path));
        // Only a warning: the page is registered, so it still goes to the timer and run() returns
        // true.
        break;
    case ScriptPage::Refusal::None:
        break;
    }
    // Not inside the click or menu choice that asked: a trigger's release
    // handles events while it waits for the resident program.
    QTimer::singleShot(
        0, this, [self = QPointer<ScriptPageRunner>(this), runtime = m_runtime, page, path] {
            const QStringList created = page.create(runtime, [](const QString& progId) {
                qCWarning(lcBrowser, "cannot create %s", qPrintable(progId));
            });
            // Creating objects can handle events in which this runner is deleted, so it is checked
            // again before the signal. For the same reason the runtime is a captured copy. If the
            // runner dies before the timer fires, nothing runs.
            if (self) emit self->finished(path, created);
        });
    return true;
}

} // namespace pandrel
