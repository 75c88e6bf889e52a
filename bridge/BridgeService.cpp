#include "bridge/BridgeService.h"

#include "bridge/BridgeJson.h"
#include "bridge/ExtensionPort.h"
#include "bridge/TriggerRunner.h"
#include "bridge/WindowMatcher.h"
#include "bridgeserviceadaptor.h"
#include "components/browseraccess/BrowserInterface.h"
#include "platform/WindowSystem.h"

#include <QDBusConnectionInterface>
#include <QLoggingCategory>
#include <unistd.h>
#include <utility>

Q_LOGGING_CATEGORY(lcBridge, "pandrel.bridge")

namespace pandrel {
namespace {

namespace Error = BrowserInterface::Error;

// The extension's words for its failures (bridge/README.md).
QString errorName(const QString& word)
{
    if (word == QLatin1String("NotSupported"))
        return QDBusError::errorString(QDBusError::NotSupported);
    for (const QLatin1String name : {Error::NoWindow, Error::Gone, Error::OutOfRange,
                                     Error::NoProperty, Error::NoElement, Error::Unseen})
        if (name.endsWith(QLatin1Char('.') + word)) return name;
    return Error::Script;
}

template <typename T> bool append(QList<QVariant>& reply, const QJsonValue& value)
{
    const std::optional<T> v = BridgeJson::to<T>(value);
    if (v) reply.append(QVariant::fromValue(*v));
    return v.has_value();
}

} // namespace

BridgeService::BridgeService(QDBusConnection bus, ExtensionPort& port, TriggerRunner& triggers,
                             IWindowSystem* windows, std::int64_t browserPid, QObject* parent)
    : QObject(parent), m_bus(std::move(bus)), m_port(port), m_triggers(triggers),
      m_windows(windows), m_browserPid(browserPid),
      m_name(BrowserInterface::kBridgeServicePrefix + QStringLiteral("p%1").arg(::getpid()))
{
    // Owned by this object; the bus delivers the calls through it.
    new BridgeServiceAdaptor(this);
}

bool BridgeService::start()
{
    if (!m_bus.isConnected()) return false;
    if (!m_bus.registerObject(BrowserInterface::kObjectPath, this, QDBusConnection::ExportAdaptors))
        return false;
    const auto reply =
        m_bus.interface()->registerService(m_name, QDBusConnectionInterface::DontQueueService,
                                           QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid() || reply.value() != QDBusConnectionInterface::ServiceRegistered) {
        m_bus.unregisterObject(BrowserInterface::kObjectPath);
        return false;
    }
    return true;
}

bool BridgeService::callerAllowed()
{
    if (m_callers.allowed(m_bus, message().service())) return true;
    sendErrorReply(QDBusError::AccessDenied,
                   QStringLiteral("The browser serves only its own user's programs"));
    return false;
}

void BridgeService::replyError(const QDBusMessage& call, const QJsonObject& answer)
{
    m_bus.send(call.createErrorReply(errorName(answer.value(QStringLiteral("error")).toString()),
                                     answer.value(QStringLiteral("text")).toString()));
}

template <typename... Out> void BridgeService::forward(const QJsonArray& args)
{
    if (!callerAllowed()) return;
    setDelayedReply(true);
    const QDBusMessage call = message();
    // The extension knows each call by the interface's own method name.
    ask(call.member(), args, [this, call](const QJsonObject& answer) {
        if (answer.contains(QStringLiteral("error"))) {
            replyError(call, answer);
            return;
        }
        [[maybe_unused]] const QJsonArray result = answer.value(QStringLiteral("result")).toArray();
        QList<QVariant> reply;
        [[maybe_unused]] qsizetype at = 0;
        const bool fits = (append<Out>(reply, result.at(at++)) && ...);
        if (!fits) {
            m_bus.send(call.createErrorReply(
                Error::Script,
                QStringLiteral("The browser's answer does not fit %1").arg(call.member())));
            return;
        }
        m_bus.send(call.createReply(reply));
    });
}

void BridgeService::notSupported()
{
    if (!callerAllowed()) return;
    sendErrorReply(QDBusError::NotSupported,
                   QStringLiteral("%1 is not offered by this browser").arg(message().member()));
}

void BridgeService::ask(const QString& call, const QJsonArray& args, Answer answer)
{
    const qint64 id = m_nextId++;
    m_waiting.insert(id, std::move(answer));
    m_port.send({{QStringLiteral("id"), id},
                 {QStringLiteral("call"), call},
                 {QStringLiteral("args"), args}},
                id);
}

int BridgeService::WindowCount()
{
    forward<int>({});
    return 0;
}

uint BridgeService::WindowAt(int index)
{
    forward<uint>(BridgeJson::args(index));
    return 0;
}

// The extension cannot make a browser window that nobody sees.
uint BridgeService::CreateWindow()
{
    notSupported();
    return 0;
}

uint BridgeService::OpenWindow(const QString& address)
{
    forward<uint>(BridgeJson::args(address));
    return 0;
}

void BridgeService::ReleaseWindow(uint window)
{
    forward<>(BridgeJson::args(window));
}

uint BridgeService::Hwnd(uint window)
{
    if (!callerAllowed()) return 0;
    setDelayedReply(true);
    const QDBusMessage call = message();
    ask(QStringLiteral("WindowList"), {},
        [this, call, window](const QJsonObject& answer) { answerHwnd(call, window, answer); });
    return 0;
}

void BridgeService::answerHwnd(const QDBusMessage& call, uint window, const QJsonObject& answer)
{
    if (answer.contains(QStringLiteral("error"))) {
        replyError(call, answer);
        return;
    }
    std::vector<WindowMatcher::BrowserWindow> browser;
    bool known = false;
    for (const QJsonValue& v : answer.value(QStringLiteral("result")).toArray().at(0).toArray()) {
        const QJsonObject o = v.toObject();
        const uint id = BridgeJson::to<uint>(o.value(QStringLiteral("id"))).value_or(0);
        known = known || id == window;
        browser.push_back({id, o.value(QStringLiteral("title")).toString(),
                           o.value(QStringLiteral("rank")).toInt()});
    }
    if (!known) {
        m_bus.send(call.createErrorReply(Error::NoWindow,
                                         QStringLiteral("No browser window %1").arg(window)));
        return;
    }
    std::vector<WindowMatcher::ScreenWindow> screen;
    if (m_windows && m_browserPid > 0)
        for (WindowId w : m_windows->topLevelWindows())
            if (m_windows->processId(w) == m_browserPid)
                screen.push_back({w, m_windows->windowTitle(w)});
    // A window not on the screen (yet) has no handle: 0 matches no window.
    const WindowId id = WindowMatcher::match(std::move(browser), screen).value(window, 0);
    m_bus.send(call.createReply(QList<QVariant>{QVariant::fromValue(uint(id))}));
}

QString BridgeService::Title(uint window)
{
    forward<QString>(BridgeJson::args(window));
    return {};
}

QString BridgeService::Address(uint window)
{
    forward<QString>(BridgeJson::args(window));
    return {};
}

bool BridgeService::SetToolBar(uint window, bool on)
{
    forward<bool>(BridgeJson::args(window, on));
    return false;
}

bool BridgeService::SetMenuBar(uint window, bool on)
{
    forward<bool>(BridgeJson::args(window, on));
    return false;
}

bool BridgeService::SetVisible(uint window, bool on)
{
    forward<bool>(BridgeJson::args(window, on));
    return false;
}

bool BridgeService::IsVisible(uint window)
{
    forward<bool>(BridgeJson::args(window));
    return false;
}

bool BridgeService::Navigate(uint window, const QString& address)
{
    forward<bool>(BridgeJson::args(window, address));
    return false;
}

QString BridgeService::Document(uint window)
{
    forward<QString>(BridgeJson::args(window));
    return {};
}

QString BridgeService::DocumentType(uint window, const QString& doc)
{
    forward<QString>(BridgeJson::args(window, doc));
    return {};
}

int BridgeService::AllLength(uint window, const QString& doc)
{
    forward<int>(BridgeJson::args(window, doc));
    return 0;
}

int BridgeService::AllItem(uint window, const QString& doc, int index)
{
    forward<int>(BridgeJson::args(window, doc, index));
    return 0;
}

int BridgeService::ActiveElement(uint window, const QString& doc)
{
    forward<int>(BridgeJson::args(window, doc));
    return 0;
}

// Replacing a page of the user's browser with a text is not offered: only
// the bundled browser's own pages are written.
bool BridgeService::Write(uint, const QString&)
{
    notSupported();
    return false;
}

QStringList BridgeService::AllInfo(uint window, const QString& doc, QStringList&, QStringList&,
                                   QList<bool>&)
{
    forward<QStringList, QStringList, QStringList, QList<bool>>(BridgeJson::args(window, doc));
    return {};
}

QStringList BridgeService::InnerTexts(uint window, const QString& doc, const QList<int>& indexes,
                                      QList<bool>&)
{
    forward<QStringList, QList<bool>>(BridgeJson::args(window, doc, indexes));
    return {};
}

bool BridgeService::SetValues(uint window, const QString& doc, const QList<int>& indexes,
                              const QStringList& values)
{
    forward<bool>(BridgeJson::args(window, doc, indexes, values));
    return false;
}

QString BridgeService::ElementProperty(uint window, const QString& doc, int element,
                                       const QString& name)
{
    forward<QString>(BridgeJson::args(window, doc, element, name));
    return {};
}

// The extension asks every frame of the page; the request and answer stay
// JSON text on the way through.
QString BridgeService::Recognize(uint window, const QString& doc, const QString& request)
{
    forward<QString>(BridgeJson::args(window, doc, request));
    return {};
}

bool BridgeService::SetBoxValues(uint window, const QString& doc, const QStringList& boxes,
                                 const QStringList& values)
{
    // As the bundled browser answers it, before anything reaches the page.
    if (boxes.size() != values.size()) {
        if (callerAllowed())
            sendErrorReply(QDBusError::InvalidArgs,
                           QStringLiteral("As many values as boxes are needed"));
        return false;
    }
    forward<bool>(BridgeJson::args(window, doc, boxes, values));
    return false;
}

QString BridgeService::FocusedBox(uint window, const QString& doc)
{
    forward<QString>(BridgeJson::args(window, doc));
    return {};
}

int BridgeService::ClearFilled(uint window, const QString& doc)
{
    forward<int>(BridgeJson::args(window, doc));
    return 0;
}

bool BridgeService::ElementShown(uint window, const QString& doc, int element)
{
    forward<bool>(BridgeJson::args(window, doc, element));
    return false;
}

bool BridgeService::SetElementValue(uint window, const QString& doc, int element,
                                    const QString& value)
{
    forward<bool>(BridgeJson::args(window, doc, element, value));
    return false;
}

// The registered entries and buttons are the extension's own menu entries
// and button menu in these browsers; where on the screen the browser draws
// them, and which plug-in objects a page holds, no extension can tell.
QStringList BridgeService::ContextMenuEntries(uint, int, int)
{
    notSupported();
    return {};
}

QStringList BridgeService::ToolbarButtons(uint, QList<int>&)
{
    notSupported();
    return {};
}

QStringList BridgeService::HostedControls(uint, QList<bool>&, QList<int>&)
{
    notSupported();
    return {};
}

void BridgeService::received(const QJsonObject& message)
{
    if (message.contains(QStringLiteral("id")) && !message.contains(QStringLiteral("run"))) {
        const qint64 id = qint64(message.value(QStringLiteral("id")).toDouble());
        if (Answer answer = m_waiting.take(id)) answer(message);
        return;
    }
    if (message.value(QStringLiteral("ask")).toString() == QLatin1String("menus")) {
        m_port.send({{QStringLiteral("menus"), m_triggers.menus()}});
        return;
    }
    const QString run = message.value(QStringLiteral("run")).toString();
    // The extension names an entry or a button; what runs is what the
    // registry says for it, never a path from the browser.
    if (run == QLatin1String("entry"))
        m_triggers.runEntry(message.value(QStringLiteral("text")).toString());
    else if (run == QLatin1String("button"))
        m_triggers.runButton(message.value(QStringLiteral("id")).toString());
    else if (run == QLatin1String("fill"))
        m_triggers.runFill();
    else
        qCWarning(lcBridge) << "unknown request from the extension";
}

void BridgeService::portClosed()
{
    const auto waiting = std::exchange(m_waiting, {});
    for (const Answer& answer : waiting)
        answer({{QStringLiteral("error"), QStringLiteral("Gone")},
                {QStringLiteral("text"), QStringLiteral("The browser closed")}});
}

} // namespace pandrel
