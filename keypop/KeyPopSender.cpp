#include "keypop/KeyPopSender.h"

#include "common/StoreLayout.h"
#include "platform/Keyboard.h"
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

KeyPopSender::KeyPopSender(const Services& services, SleepFn sleep)
    : m_services(services), m_sleep(std::move(sleep))
{
    if (!m_sleep) m_sleep = &KeyPopSender::waitServingEvents;
}

bool KeyPopSender::send(const QString& token)
{
    IWindowSystem* windows = m_services.windows;
    if (!windows || !m_services.keyboard) return false;

    WindowId resident = windows->findWindow(QString::fromLatin1(kResidentCaption));
    if (!resident) resident = startResidentProgram();
    // Typing into whatever window happens to be active would put the token
    // into the user's own document, so without the resident window nothing
    // is typed at all.
    if (!resident) return false;

    RaiseWindow(resident);
    if (!waitUntilActive(resident)) return false;
    // The keyboard checks before every key that the resident window is still
    // the active one and stops as soon as it is not.
    return m_services.keyboard->typeText(token, resident);
}

void KeyPopSender::RaiseWindow(WindowId window)
{
    IWindowSystem* windows = m_services.windows;
    if (windows->isMinimised(window)) windows->restore(window);
    windows->raiseAndActivate(window);
}

WindowId KeyPopSender::startResidentProgram()
{
    if (!m_services.settings || !m_services.shell) return 0;
    const QString dir = StoreLayout::installDir(*m_services.settings);
    if (dir.isEmpty()) return 0;
    if (!m_services.shell->startProgram(dir + QStringLiteral("/Kestrup"), {}, dir)) return 0;
    return waitForResidentWindow();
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
