#pragma once

#include "common/TriggerProtocol.h"
#include "platform/Services.h"
#include "platform/WindowSystem.h"

#include <QLoggingCategory>
#include <QString>
#include <functional>

namespace pandrel {

Q_DECLARE_LOGGING_CATEGORY(lcKeyPop)

// The sending side of the trigger channel: wakes the resident program and
// types a trigger token into its window.
class KeyPopSender final {
public:
    // Waits the given milliseconds; tests pass their own. The default is
    // waitServingEvents.
    using SleepFn = std::function<void(int milliseconds)>;

    // The resident window's caption: nine blanks, then "10".
    static constexpr const char* kResidentCaption = trigger::kResidentCaption;
    // How long a freshly started resident program may take to show its window.
    static constexpr int kStartTimeoutMs = 5000;
    // How long a raised window may take to become the active one.
    static constexpr int kActivateTimeoutMs = 2000;
    static constexpr int kPollMs = 50;

    explicit KeyPopSender(const Services& services, SleepFn sleep = {});

    // Runs the whole sequence. Returns true when every character of token
    // reached the resident window; false when nothing or only part was typed.
    bool send(const QString& token);

    // Restores window when it is minimised, then raises and activates it
    // without moving or sizing it.
    void RaiseWindow(WindowId window);

    // Waits with the thread's events still handled when it is the
    // application's thread; elsewhere it sleeps.
    static void waitServingEvents(int milliseconds);

private:
    WindowId startResidentProgram();
    WindowId waitForResidentWindow();
    bool waitUntilActive(WindowId window);

    Services m_services;
    SleepFn m_sleep;
};

} // namespace pandrel
