#pragma once

#include <QDBusConnection>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

class KestrupProxy;
class QDBusServiceWatcher;

namespace pandrel {

// The extension's way to the resident program's menus and commands
// (org.pandrel.Kestrup.xml): the menus it shows as its own, fetched when they
// open, and the choice made in them, run against this bridge's window it
// came from. Starts the resident program when it is not running, as a
// trigger does.
class ResidentRelay final : public QObject {
    Q_OBJECT
public:
    // program: the resident program to start.
    ResidentRelay(QDBusConnection bus, QString program, QObject* parent = nullptr);
    ~ResidentRelay() override;

    // {"profile", "field", "site"}: each menu as the interface gives it; or
    // {"error", "text"} when the resident program cannot be reached. start:
    // the resident program is started when it does not run; else only a
    // running one is asked.
    void menus(bool start, std::function<void(const QJsonObject&)> done);
    // Runs the command of a menu entry against window of the browser
    // interface's server service (this bridge).
    void choose(const QString& command, int index, const QString& service, uint window);

    // How long a start of the resident program is waited for (its first
    // start may show a box first).
    void setStartTimeout(int ms) { m_startTimeoutMs = ms; }

private:
    struct Waiting {
        std::function<void()> then;
        std::function<void(const QString&)> failed;
    };
    // then runs once the resident program is on the bus; failed when it did
    // not come within the bound.
    void whenRunning(std::function<void()> then, std::function<void(const QString&)> failed);
    void settle(bool running);

    QDBusConnection m_bus;
    QString m_program;
    std::unique_ptr<KestrupProxy> m_proxy;
    QDBusServiceWatcher* m_watcher;
    QTimer m_startTimer;
    int m_startTimeoutMs = 60000;
    std::vector<Waiting> m_waiting;
};

} // namespace pandrel
