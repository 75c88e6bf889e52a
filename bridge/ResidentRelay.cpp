/*
 * Passes menu requests and menu choices to the resident program over D-Bus. Both go through
 * whenRunning, which continues at once when the service is registered and otherwise queues the
 * request and starts the program. The queue is answered by settle, reached from the service
 * watcher, the start timer or a failed launch. Replies to the calls arrive later through the event
 * loop, so results are handed on by callbacks.
 */
#include "bridge/ResidentRelay.h"

#include "components/residentinterface/KestrupInterface.h"
#include "kestrupproxy.h"

#include <QDBusConnectionInterface>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QProcess>
#include <utility>

Q_DECLARE_LOGGING_CATEGORY(lcBridge)

namespace pandrel {

ResidentRelay::ResidentRelay(QDBusConnection bus, QString program, QObject* parent)
    : QObject(parent), m_bus(std::move(bus)), m_program(std::move(program)),
      m_proxy(std::make_unique<KestrupProxy>(KestrupInterface::kService,
                                             KestrupInterface::kObjectPath, m_bus)),
      m_watcher(new QDBusServiceWatcher(KestrupInterface::kService, m_bus,
                                        QDBusServiceWatcher::WatchForRegistration, this))
{
    m_startTimer.setSingleShot(true);
    connect(&m_startTimer, &QTimer::timeout, this, [this] { settle(false); });
    // This also fires when the program was started by someone else; with an empty queue settle
    // then does no more than stop the timer.
    connect(m_watcher, &QDBusServiceWatcher::serviceRegistered, this, [this] { settle(true); });
}

ResidentRelay::~ResidentRelay() = default;

void ResidentRelay::whenRunning(std::function<void()> then,
                                std::function<void(const QString&)> failed)
{
    if (!m_bus.isConnected()) {
        failed(QStringLiteral("no session bus"));
        return;
    }
    if (m_bus.interface()->isServiceRegistered(KestrupInterface::kService).value()) {
        then();
        return;
    }
    // Queued before the launch, so that settle(false) on a failed launch answers this request too.
    m_waiting.push_back({std::move(then), std::move(failed)});
    // An active timer means a start is already under way. Later requests share that process and
    // its deadline: with the default 60000 ms, one that arrives 5 seconds after the first waits at
    // most 55 more.
    if (m_startTimer.isActive()) return;
    if (!QProcess::startDetached(m_program, {})) {
        qCWarning(lcBridge, "cannot start the resident program %s", qPrintable(m_program));
        settle(false);
        return;
    }
    m_startTimer.start(m_startTimeoutMs);
}

void ResidentRelay::settle(bool running)
{
    m_startTimer.stop();
    // The queue is emptied before any callback runs. A callback may call whenRunning again, and
    // its new entry must not land in the vector being walked here.
    const std::vector<Waiting> waiting = std::exchange(m_waiting, {});
    if (!running && !waiting.empty())
        qCWarning(lcBridge, "the resident program did not come onto the session bus");
    for (const Waiting& w : waiting) {
        if (running)
            w.then();
        else
            w.failed(QStringLiteral("the resident program is not running"));
    }
}

void ResidentRelay::menus(bool start, std::function<void(const QJsonObject&)> done)
{
    // Every failure of menus ends here, so the caller has one callback to handle and tells failure
    // by the "error" key.
    auto fail = [done](const QString& why) {
        done({{QStringLiteral("error"), QStringLiteral("NoResident")},
              {QStringLiteral("text"), why}});
    };
    // This has to come before whenRunning, which would start the program. The connection is tested
    // first because the bus interface is of use only on a connected bus.
    if (!start && !(m_bus.isConnected() &&
                    m_bus.interface()->isServiceRegistered(KestrupInterface::kService).value())) {
        fail(QStringLiteral("the resident program is not running"));
        return;
    }
    whenRunning(
        [this, done, fail] {
            // The three are asked at once; the answer goes when the last came.
            struct Collect {
                QJsonObject menus;
                QString error;
                int left = 3;
            };
            // Shared by the three reply handlers, which outlive this function; the last of them to
            // go frees it.
            auto collect = std::make_shared<Collect>();
            const auto ask = [&](const char* key, QDBusPendingReply<QString> reply) {
                // Watcher and connection both belong to this relay, so once it is destroyed no
                // late reply calls done.
                auto* watcher = new QDBusPendingCallWatcher(reply, this);
                connect(watcher, &QDBusPendingCallWatcher::finished, this,
                        [collect, done, fail,
                         key = QString::fromLatin1(key)](QDBusPendingCallWatcher* w) {
                            w->deleteLater();
                            const QDBusPendingReply<QString> r = *w;
                            if (r.isError())
                                collect->error = r.error().message();
                            else
                                collect->menus.insert(
                                    key, QJsonDocument::fromJson(r.value().toUtf8()).object());
                            // Failed replies are counted as well, otherwise one error would leave
                            // the caller without an answer. With three calls, left goes 2, 1, 0
                            // and the third reply to arrive passes. A single error turns the whole
                            // answer into a failure, even if the other two menus came; of several
                            // errors the last is reported.
                            if (--collect->left > 0) return;
                            if (collect->error.isEmpty())
                                done(collect->menus);
                            else
                                fail(collect->error);
                        });
            };
            ask("profile", m_proxy->ProfileMenu());
            ask("field", m_proxy->FieldMenu());
            ask("site", m_proxy->SiteMenu());
        },
        fail);
}

void ResidentRelay::choose(const QString& command, int index, const QString& service, uint window)
{
    // The arguments are captured by value because the call may run long after choose has returned,
    // when the program has come up.
    whenRunning(
        [=, this] {
            auto* watcher =
                new QDBusPendingCallWatcher(m_proxy->Choose(command, index, service, window), this);
            // The caller gets no result from choose; a failed call or a failed start shows up in
            // the log alone.
            connect(watcher, &QDBusPendingCallWatcher::finished, this,
                    [command](QDBusPendingCallWatcher* w) {
                        w->deleteLater();
                        const QDBusPendingReply<bool> r = *w;
                        if (r.isError())
                            qCWarning(lcBridge, "the resident program refused %s: %s",
                                      qPrintable(command), qPrintable(r.error().message()));
                    });
        },
        [command](const QString& why) {
            qCWarning(lcBridge, "%s not run: %s", qPrintable(command), qPrintable(why));
        });
}

} // namespace pandrel
