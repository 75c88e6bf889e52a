#include "browser/ResidentMenu.h"

#include "browser/BrowserApp.h"
#include "components/browseraccess/BrowserInterface.h"
#include "components/residentinterface/KestrupInterface.h"
#include "platform/ClassIds.h"

#include "kestrupproxy.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace pandrel {

namespace {
// A resident program started here is on the bus well within this.
constexpr int kStartMs = 15000;
// A menu is read from the store: an answer takes milliseconds.
constexpr int kMenuCallMs = 10000;
} // namespace

ResidentMenu::Kind ResidentMenu::kindOf(const QStringList& progIds)
{
    for (const QString& id : progIds) {
        if (id.compare(QLatin1String(progid::KEY1pop), Qt::CaseInsensitive) == 0)
            return Kind::Profiles;
        if (id.compare(QLatin1String(progid::popit), Qt::CaseInsensitive) == 0) return Kind::Fields;
        if (id.compare(QLatin1String(progid::KEY2pop), Qt::CaseInsensitive) == 0)
            return Kind::Sites;
    }
    return Kind::None;
}

bool ResidentMenu::wanted()
{
    const QString forced = qEnvironmentVariable("PANDREL_BROWSER_MENUS");
    if (forced == QLatin1String("own")) return true;
    if (forced == QLatin1String("trigger")) return false;
    // The browser may run under Xwayland; the desktop is still Wayland's,
    // which gives the resident program neither the keyboard nor our windows.
    return QGuiApplication::platformName() == QLatin1String("wayland") ||
           qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

ResidentMenu::ResidentMenu(QString installDir, QObject* parent)
    : QObject(parent), m_installDir(std::move(installDir))
{
}

void ResidentMenu::show(Kind kind, uint window, QWidget* owner, const QPoint& globalPos)
{
    if (kind == Kind::None) return;
    QPointer<QWidget> at(owner);
    whenResidentRuns([this, kind, window, at, globalPos](bool runs) {
        if (!runs) {
            qCWarning(lcBrowser, "the resident program is not on the session bus; no menu");
            emit failed(QStringLiteral("no resident program"));
            return;
        }
        if (at) fetch(kind, window, at, globalPos);
    });
}

void ResidentMenu::whenResidentRuns(const std::function<void(bool)>& then)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        then(false);
        return;
    }
    const QString service = KestrupInterface::kService;
    if (bus.interface()->isServiceRegistered(service)) {
        then(true);
        return;
    }
    // As a trigger does when the strip is absent: start it, wait for it.
    const QString program = m_installDir + QStringLiteral("/Kestrup");
    if (!QProcess::startDetached(program, {}, m_installDir)) {
        qCWarning(lcBrowser, "cannot start the resident program %s", qPrintable(program));
        then(false);
        return;
    }
    auto* watcher =
        new QDBusServiceWatcher(service, bus, QDBusServiceWatcher::WatchForRegistration, this);
    auto* timer = new QTimer(this);
    timer->setSingleShot(true);
    auto settled = std::make_shared<bool>(false);
    auto finish = [watcher, timer, settled, then](bool runs) {
        if (*settled) return;
        *settled = true;
        watcher->deleteLater();
        timer->deleteLater();
        then(runs);
    };
    connect(watcher, &QDBusServiceWatcher::serviceRegistered, this, [finish] { finish(true); });
    connect(timer, &QTimer::timeout, this, [finish] { finish(false); });
    timer->start(kStartMs);
    // It may have come between the question and the watch.
    if (bus.interface()->isServiceRegistered(service)) finish(true);
}

void ResidentMenu::fetch(Kind kind, uint window, QWidget* owner, const QPoint& globalPos)
{
    auto* proxy = new KestrupProxy(KestrupInterface::kService, KestrupInterface::kObjectPath,
                                   QDBusConnection::sessionBus(), this);
    proxy->setTimeout(kMenuCallMs);
    QDBusPendingReply<QString> reply = kind == Kind::Profiles ? proxy->ProfileMenu()
                                       : kind == Kind::Fields ? proxy->FieldMenu()
                                                              : proxy->SiteMenu();
    auto* call = new QDBusPendingCallWatcher(reply, this);
    QPointer<QWidget> at(owner);
    connect(call, &QDBusPendingCallWatcher::finished, this,
            [this, proxy, window, at, globalPos](QDBusPendingCallWatcher* w) {
                QDBusPendingReply<QString> r = *w;
                w->deleteLater();
                proxy->deleteLater();
                if (r.isError()) {
                    qCWarning(lcBrowser, "the resident program gave no menu: %s",
                              qPrintable(r.error().message()));
                    emit failed(r.error().message());
                    return;
                }
                if (at) present(r.value(), window, at, globalPos);
            });
}

void ResidentMenu::present(const QString& json, uint window, QWidget* owner,
                           const QPoint& globalPos)
{
    const QJsonObject menu = QJsonDocument::fromJson(json.toUtf8()).object();
    if (m_open) m_open->close();
    // The menu is a part of the window, not a popup surface of its own: a
    // Wayland compositor hands the keyboard to a popup and back, and KWin
    // hands it back only with the next key, which the window then never
    // sees (every second Alt+Shift+Y was lost). Inside the window the
    // keyboard never moves.
    QWidget* top = owner->window();
    auto* popup = new QMenu(top);
    popup->setWindowFlags(Qt::Widget);
    popup->setAttribute(Qt::WA_DeleteOnClose);
    popup->setTitle(menu.value(QStringLiteral("title")).toString());
    for (const QJsonValue& v : menu.value(QStringLiteral("entries")).toArray()) {
        const QJsonObject e = v.toObject();
        if (!e.value(QStringLiteral("visible")).toBool(true)) continue;
        if (e.value(QStringLiteral("separator")).toBool()) {
            popup->addSeparator();
            continue;
        }
        // The captions are the resident program's, shown as they stand: an
        // ampersand is no mnemonic mark.
        QString text = e.value(QStringLiteral("text")).toString();
        text.replace(QLatin1Char('&'), QStringLiteral("&&"));
        QAction* a = popup->addAction(text);
        if (e.contains(QStringLiteral("checked"))) {
            a->setCheckable(true);
            a->setChecked(e.value(QStringLiteral("checked")).toBool());
        }
        const QString command = e.value(QStringLiteral("command")).toString();
        const int index = e.value(QStringLiteral("index")).toInt();
        connect(a, &QAction::triggered, this, [this, command, index, window] {
            auto* proxy =
                new KestrupProxy(KestrupInterface::kService, KestrupInterface::kObjectPath,
                                 QDBusConnection::sessionBus(), this);
            auto* call = new QDBusPendingCallWatcher(
                proxy->Choose(command, index, BrowserInterface::kService, window), this);
            connect(call, &QDBusPendingCallWatcher::finished, this,
                    [proxy, command](QDBusPendingCallWatcher* w) {
                        QDBusPendingReply<bool> r = *w;
                        if (r.isError())
                            qCWarning(lcBrowser, "the resident program refused %s: %s",
                                      qPrintable(command), qPrintable(r.error().message()));
                        w->deleteLater();
                        proxy->deleteLater();
                    });
            emit chosen(command, index, window);
        });
    }
    m_open = popup;
    showInside(popup, top, globalPos);
}

namespace {
// Closes the menu when the person clicks elsewhere in the window or the
// window loses the keyboard, as a popup menu closes.
class CloseOutside final : public QObject {
public:
    CloseOutside(QMenu* menu) : QObject(menu), m_menu(menu) { qApp->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type t = event->type();
        if (t == QEvent::MouseButtonPress || t == QEvent::MouseButtonDblClick) {
            auto* w = qobject_cast<QWidget*>(watched);
            if (w && w != m_menu && !m_menu->isAncestorOf(w)) m_menu->close();
        } else if (t == QEvent::WindowDeactivate && watched == m_menu->window()) {
            m_menu->close();
        }
        return false;
    }

private:
    QMenu* m_menu;
};
} // namespace

void ResidentMenu::showInside(QMenu* menu, QWidget* top, const QPoint& globalPos)
{
    QPointer<QWidget> before(top->focusWidget());
    // The menu's own keys and clicks, as in a popup: arrows move, Return
    // chooses, Escape closes; the keyboard goes back where it was.
    menu->setFocusPolicy(Qt::StrongFocus);
    menu->setMouseTracking(true);
    connect(menu, &QMenu::aboutToHide, menu, [menu, before] {
        // A choice is handed on after the menu hid: it goes once that is done.
        menu->deleteLater();
        if (before) before->setFocus(Qt::PopupFocusReason);
    });
    // A menu that is no window of its own does not close itself on a choice.
    connect(menu, &QMenu::triggered, menu, &QWidget::close);
    new CloseOutside(menu);
    const QSize size = menu->sizeHint().boundedTo(top->size());
    QPoint at = top->mapFromGlobal(globalPos);
    at.setX(std::clamp(at.x(), 0, std::max(0, top->width() - size.width())));
    at.setY(std::clamp(at.y(), 0, std::max(0, top->height() - size.height())));
    menu->setGeometry(QRect(at, size));
    menu->show();
    menu->raise();
    menu->setFocus(Qt::PopupFocusReason);
}

} // namespace pandrel
