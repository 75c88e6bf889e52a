/*
 * Serves the resident window's menus over D-Bus and runs the commands chosen from them. A menu
 * request checks the caller, has KestrupMenus refresh the menu and returns its entries as JSON,
 * each with the command and index that Choose() takes back. Choose() checks that pair against the
 * same action arrays, then queues run(), which calls the window's own click handlers. start() must
 * succeed before calls can arrive at the bus name.
 */
#include "MainFrm/Kestrup/ResidentService.h"

#include "MainFrm/Kestrup/FrmKestrupMain.h"
#include "MainFrm/Kestrup/KestrupMenus.h"
#include "components/browseraccess/BrowserInterface.h"
#include "components/residentinterface/KestrupInterface.h"
#include "residentserviceadaptor.h"

#include <QAction>
#include <QDBusConnectionInterface>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMenu>

namespace pandrel {
namespace {

namespace Command = KestrupInterface::Command;

// A caption as the menu draws it: "&&" is an ampersand, a single one marks
// the next letter.
QString shownText(const QString& text)
{
    // "A&&B" becomes "A&B" and "&File" becomes "File". An ampersand that ends the text has no
    // letter to mark and is kept.
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('&') && i + 1 < text.size()) ++i;
        out += text.at(i);
    }
    return out;
}

QString compact(const QJsonObject& o)
{
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// Entry 0 of the menu arrays is unused, so the search starts at 1 and 0 is free to mean not found.
template <std::size_t N> int indexIn(const std::array<QAction*, N>& entries, const QAction* action)
{
    for (std::size_t i = 1; i < N; ++i)
        if (entries[i] == action) return int(i);
    return 0;
}

} // namespace

// The adaptor must exist before start(), which exports the adaptors attached to this object.
ResidentService::ResidentService(FrmKestrupMain& window, IBrowserAccess* browsers,
                                 QDBusConnection bus, QObject* parent)
    : QObject(parent), m_window(window), m_browsers(browsers), m_bus(std::move(bus))
{
    // Owned by this object; the bus delivers the calls through it.
    new ResidentServiceAdaptor(this);
}

bool ResidentService::start()
{
    if (!m_bus.isConnected()) return false;
    // The object goes up before the name is taken, so a client that sees the name appear finds the
    // object already there.
    if (!m_bus.registerObject(KestrupInterface::kObjectPath, this, QDBusConnection::ExportAdaptors))
        return false;
    const auto reply = m_bus.interface()->registerService(
        KestrupInterface::kService, QDBusConnectionInterface::DontQueueService,
        QDBusConnectionInterface::DontAllowReplacement);
    // When another program owns the name the request fails at once instead of queueing. The object
    // is then withdrawn, so a failed start leaves nothing exported.
    if (!reply.isValid() || reply.value() != QDBusConnectionInterface::ServiceRegistered) {
        m_bus.unregisterObject(KestrupInterface::kObjectPath);
        return false;
    }
    return true;
}

bool ResidentService::callerAllowed()
{
    // A direct call within the process has no bus message to read a sender from, so it passes
    // before message() is touched.
    if (!calledFromDBus() || m_callers.allowed(m_bus, message().service())) return true;
    return refuse(QDBusError::AccessDenied,
                  QStringLiteral("Pandrel serves only its own user's programs"));
}

// Returns false in every case, so a caller can send the error and leave in one statement. On a bus
// call the error is the reply, and the method's own return value is dropped.
bool ResidentService::refuse(QDBusError::ErrorType type, const QString& text)
{
    if (calledFromDBus()) sendErrorReply(type, text);
    return false;
}

bool ResidentService::refuse(const QString& name, const QString& text)
{
    if (calledFromDBus()) sendErrorReply(name, text);
    return false;
}

// Matches by action pointer, not by caption, so entries with equal texts stay distinct. The two
// edit entries have no number and carry index 0.
ResidentService::Entry ResidentService::commandOf(const QAction* action) const
{
    const KestrupMenus& menus = m_window.menus();
    if (action == menus.mnu_WebEdit1) return {Command::WebEdit, 0};
    if (action == menus.mnu_EngingEdit1) return {Command::SiteEdit, 0};
    if (const int i = indexIn(menus.mnu_Web, action)) return {Command::Web, i};
    if (const int i = indexIn(menus.mnu_Key, action)) return {Command::Key, i};
    if (const int i = indexIn(menus.mnu_IEaddress, action)) return {Command::Site, i};
    return {};
}

QJsonObject ResidentService::menuJson(const QMenu& menu) const
{
    QJsonArray entries;
    for (const QAction* action : menu.actions()) {
        if (action->isSeparator()) {
            entries.append(QJsonObject{{QStringLiteral("separator"), true},
                                       {QStringLiteral("visible"), action->isVisible()}});
            continue;
        }
        const Entry entry = commandOf(action);
        // Actions without a command here could not be passed to Choose(), so they are left out.
        // Hidden entries stay in the list with visible set to false.
        if (entry.command.isEmpty()) continue;
        QJsonObject o{{QStringLiteral("text"), shownText(action->text())},
                      {QStringLiteral("command"), entry.command},
                      {QStringLiteral("index"), entry.index},
                      {QStringLiteral("visible"), action->isVisible()}};
        if (action->isCheckable()) o.insert(QStringLiteral("checked"), action->isChecked());
        entries.append(o);
    }
    return {{QStringLiteral("title"), shownText(menu.title())},
            {QStringLiteral("entries"), entries}};
}

// Each menu is refreshed as the token or button that pops it refreshes it.
QString ResidentService::ProfileMenu()
{
    if (!callerAllowed()) return {};
    // The refresh has to come first, because menuJson() reads the actions as they stand.
    m_window.menus().LoadProfileMenu();
    return compact(menuJson(*m_window.menus().mnu_Webinfo));
}

QString ResidentService::FieldMenu()
{
    if (!callerAllowed()) return {};
    m_window.menus().LoadFieldLabels();
    return compact(menuJson(*m_window.menus().mnu_function));
}

QString ResidentService::SiteMenu()
{
    if (!callerAllowed()) return {};
    m_window.menus().LoadSiteMenu();
    return compact(menuJson(*m_window.menus().mnu_IEmanager));
}

// Tests the menus as last loaded, without refreshing them. The range check precedes the array
// access because index comes from the caller: with 20 profiles the array has 21 elements, so 20 is
// looked up while 0 and 21 are refused. For the edit commands the index is ignored.
bool ResidentService::shown(const QString& command, int index) const
{
    const KestrupMenus& menus = m_window.menus();
    const auto visible = [index](const auto& entries) {
        return index >= 1 && index < int(entries.size()) &&
               entries[std::size_t(index)]->isVisible();
    };
    if (command == Command::Web) return visible(menus.mnu_Web);
    if (command == Command::Key) return visible(menus.mnu_Key);
    if (command == Command::Site) return visible(menus.mnu_IEaddress);
    return command == Command::WebEdit || command == Command::SiteEdit;
}

bool ResidentService::Choose(const QString& command, int index, const QString& service, uint window)
{
    if (!callerAllowed()) return false;
    if (!shown(command, index))
        return refuse(QDBusError::InvalidArgs,
                      QStringLiteral("No entry %1 %2 in the menus").arg(command).arg(index));
    // No window named: the frontmost one, as the resident window's menus do.
    std::optional<BrowserTarget> target;
    // With an empty service the window number is ignored and the target stays unset.
    if (!service.isEmpty()) {
        target = BrowserTarget{service, window};
        if (!m_browsers || !m_browsers->browserFor(*target))
            return refuse(QLatin1String(KestrupInterface::kErrorNoBrowser),
                          QStringLiteral("%1 is no browser of this user").arg(service));
    }
    // After the reply: the command calls back into the caller's browser,
    // and may show a box that waits for the user.
    QMetaObject::invokeMethod(
        this, [this, command, index, target] { run(command, index, target); },
        Qt::QueuedConnection);
    // True means the command was accepted and queued, not that it has run or succeeded.
    return true;
}

void ResidentService::run(const QString& command, int index, std::optional<BrowserTarget> target)
{
    // A named local, so it lasts until the click handler below has returned; an unnamed temporary
    // would be destroyed before the first branch.
    const ScopedBrowserTarget named(m_browsers, std::move(target));
    if (command == Command::Web)
        m_window.mnu_Web_Click(index);
    else if (command == Command::Key)
        m_window.runKey(index);
    else if (command == Command::Site)
        m_window.mnu_IEaddress_Click(index);
    else if (command == Command::WebEdit)
        m_window.mnu_WebEdit1_Click();
    else if (command == Command::SiteEdit)
        m_window.mnu_EngingEdit1_Click();
}

} // namespace pandrel
