#include "keypop/KeyPopSender.h"

#include "common/StoreLayout.h"
#include "platform/Keyboard.h"
#include "platform/LogOnce.h"
#include "platform/Shell.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

namespace pandrel {

void KeyPopSender::waitServingEvents(int milliseconds)
{
    // The browser creates the trigger objects on its GUI thread: waiting there
    // in an event loop lets it go on painting and answering its bus while the
    // resident program starts, and the caller still gets the outcome.
    const QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) {
        QThread::msleep(static_cast<unsigned long>(milliseconds));
        return;
    }
    QEventLoop loop;
    QTimer::singleShot(milliseconds, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

Q_LOGGING_CATEGORY(lcKeyPop, "pandrel.keypop", QtInfoMsg)

KeyPopSender::KeyPopSender(const Services& services, SleepFn sleep)
    : m_services(services), m_sleep(std::move(sleep))
{
    if (!m_sleep) m_sleep = &KeyPopSender::waitServingEvents;
}

bool KeyPopSender::send(const QString& token)
{
    IWindowSystem* windows = m_services.windows;
    if (!windows || !m_services.keyboard) {
        PANDREL_LOG_ONCE(qCWarning(lcKeyPop,
                                   "no %s (no display?): the toolbar buttons and menu entries "
                                   "cannot reach the resident program",
                                   windows ? "keyboard" : "window system"));
        return false;
    }

    WindowId resident = windows->findWindow(QString::fromLatin1(kResidentCaption));
    if (!resident) resident = startResidentProgram();
    // Typing into whatever window happens to be active would put the token
    // into the user's own document, so without the resident window nothing
    // is typed at all.
    if (!resident) return false;

    RaiseWindow(resident);
    if (!waitUntilActive(resident)) {
        qCWarning(lcKeyPop, "the resident window did not become the active one; nothing typed");
        return false;
    }
    // The keyboard checks before every key that the resident window is still
    // the active one and stops as soon as it is not.
    if (m_services.keyboard->typeText(token, resident)) return true;
    qCWarning(lcKeyPop, "the resident window lost the keyboard while the request was typed");
    return false;
}

void KeyPopSender::RaiseWindow(WindowId window)
{
    IWindowSystem* windows = m_services.windows;
    if (windows->isMinimised(window)) windows->restore(window);
    windows->raiseAndActivate(window);
}

WindowId KeyPopSender::startResidentProgram()
{
    if (!m_services.settings || !m_services.shell) {
        PANDREL_LOG_ONCE(
            qCWarning(lcKeyPop, "no %s: a resident program that is not running cannot be started",
                      m_services.settings ? "shell" : "settings store"));
        return 0;
    }
    const QString dir = StoreLayout::installDir(*m_services.settings);
    if (dir.isEmpty()) {
        qCWarning(lcKeyPop, "the resident program is not running and its folder is not known");
        return 0;
    }
    const QString program = dir + QStringLiteral("/Kestrup");
    if (!m_services.shell->startProgram(program, {}, dir)) {
        qCWarning(lcKeyPop, "cannot start the resident program %s", qPrintable(program));
        return 0;
    }
    const WindowId window = waitForResidentWindow();
    if (!window)
        qCWarning(lcKeyPop, "the resident program %s showed no window within %d ms",
                  qPrintable(program), kStartTimeoutMs);
    return window;
}

WindowId KeyPopSender::waitForResidentWindow()
{
    const QString caption = QString::fromLatin1(kResidentCaption);
    for (int waited = 0; waited < kStartTimeoutMs; waited += kPollMs) {
        m_sleep(kPollMs);
        if (WindowId found = m_services.windows->findWindow(caption)) return found;
    }
    return 0;
}

bool KeyPopSender::waitUntilActive(WindowId window)
{
    // The short pause before typing; the window manager activates
    // asynchronously, so then keep looking for a bounded while.
    m_sleep(1);
    for (int waited = 1; m_services.windows->activeWindow() != window; waited += kPollMs) {
        if (waited >= kActivateTimeoutMs) return false;
        m_sleep(kPollMs);
    }
    return true;
}

} // namespace pandrel
