#include "bridge/BridgeService.h"

#include "bridge/ExtensionPort.h"
#include "bridge/TriggerRunner.h"
#include "bridge/WindowMatcher.h"
#include "components/browseraccess/BrowserBus.h"
#include "platform/WindowSystem.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QJsonArray>
#include <QLoggingCategory>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcBridge, "pandrel.bridge")

namespace pandrel {
namespace {

const char* const kPath = "/org/pandrel/Browser";
const QString kInterface = QStringLiteral("org.pandrel.Browser");
const QString kErrorPrefix = QStringLiteral("org.pandrel.Browser.Error.");

QString errorName(const QString& word)
{
    if (word == QLatin1String("NotSupported"))
        return QStringLiteral("org.freedesktop.DBus.Error.NotSupported");
    static const QStringList known{QStringLiteral("NoWindow"),   QStringLiteral("Gone"),
                                   QStringLiteral("OutOfRange"), QStringLiteral("NoProperty"),
                                   QStringLiteral("NoElement"),  QStringLiteral("Script")};
    return kErrorPrefix + (known.contains(word) ? word : QStringLiteral("Script"));
}

} // namespace

BridgeService::BridgeService(InterfaceDefinition definition, QDBusConnection bus,
                             ExtensionPort& port, TriggerRunner& triggers, IWindowSystem* windows,
                             std::int64_t browserPid, QObject* parent)
    : QDBusVirtualObject(parent), m_definition(std::move(definition)), m_bus(std::move(bus)),
      m_port(port), m_triggers(triggers), m_windows(windows), m_browserPid(browserPid),
      m_name(QString::fromLatin1(BrowserBus::bridgePrefix()) +
             QStringLiteral("p%1").arg(::getpid()))
{
}

bool BridgeService::start()
{
    if (!m_bus.isConnected() || m_definition.isEmpty()) return false;
    if (!m_bus.registerVirtualObject(QString::fromLatin1(kPath), this)) return false;
    const auto reply =
        m_bus.interface()->registerService(m_name, QDBusConnectionInterface::DontQueueService,
                                           QDBusConnectionInterface::DontAllowReplacement);
    return reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered;
}

QString BridgeService::introspect(const QString&) const
{
    return m_definition.xml();
}

bool BridgeService::callerAllowed(const QDBusMessage& message)
{
    const QString sender = message.service();
    auto it = m_callers.find(sender);
    if (it == m_callers.end()) {
        if (m_callers.size() > 1000) m_callers.clear();
        const auto uid = m_bus.interface()->serviceUid(sender);
        it = m_callers.insert(sender, uid.isValid() && uid.value() == ::getuid());
    }
    return it.value();
}

void BridgeService::replyError(const QDBusMessage& message, const QString& name,
                               const QString& text)
{
    m_bus.send(message.createErrorReply(name, text));
}

bool BridgeService::handleMessage(const QDBusMessage& message, const QDBusConnection&)
{
    if (message.type() != QDBusMessage::MethodCallMessage) return false;
    if (!message.interface().isEmpty() && message.interface() != kInterface) return false;
    // Only programs of this user may drive the user's browser.
    if (!callerAllowed(message)) {
        replyError(message, QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"),
                   QStringLiteral("The browser serves only its own user's programs"));
        return true;
    }
    const InterfaceDefinition::Method* method = m_definition.method(message.member());
    if (!method) return false;
    if (message.signature() != m_definition.signatureOf(method->in)) {
        replyError(message, QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"),
                   QStringLiteral("%1 takes (%2)")
                       .arg(method->name, m_definition.signatureOf(method->in)));
        return true;
    }
    if (method->name == QLatin1String("Hwnd")) {
        const uint window = message.arguments().value(0).toUInt();
        ask(QStringLiteral("WindowList"), {}, [this, message, window](const QJsonObject& answer) {
            answerHwnd(message, window, answer);
        });
        return true;
    }
    forward(message, *method);
    return true;
}

void BridgeService::forward(const QDBusMessage& message, const InterfaceDefinition::Method& method)
{
    QJsonArray args;
    const QList<QVariant> in = message.arguments();
    for (qsizetype i = 0; i < in.size(); ++i) {
        const auto v = InterfaceDefinition::toJson(in.at(i), method.in.value(i));
        if (!v) {
            replyError(
                message, QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"),
                QStringLiteral("Argument %1 of %2 cannot be passed on").arg(i).arg(method.name));
            return;
        }
        args.append(*v);
    }
    const QStringList out = method.out;
    ask(method.name, args, [this, message, out](const QJsonObject& answer) {
        if (answer.contains(QStringLiteral("error"))) {
            replyError(message, errorName(answer.value(QStringLiteral("error")).toString()),
                       answer.value(QStringLiteral("text")).toString());
            return;
        }
        // The interface's own outputs are taken in order.
        const QJsonArray result = answer.value(QStringLiteral("result")).toArray();
        QList<QVariant> reply;
        for (qsizetype i = 0; i < out.size(); ++i) {
            const auto v = InterfaceDefinition::fromJson(result.at(i), out.at(i));
            if (!v) {
                replyError(
                    message, errorName(QStringLiteral("Script")),
                    QStringLiteral("The browser's answer does not fit %1").arg(message.member()));
                return;
            }
            reply.append(*v);
        }
        m_bus.send(message.createReply(reply));
    });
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

void BridgeService::answerHwnd(const QDBusMessage& message, uint window, const QJsonObject& answer)
{
    if (answer.contains(QStringLiteral("error"))) {
        replyError(message, errorName(answer.value(QStringLiteral("error")).toString()),
                   answer.value(QStringLiteral("text")).toString());
        return;
    }
    std::vector<WindowMatcher::BrowserWindow> browser;
    bool known = false;
    for (const QJsonValue& v : answer.value(QStringLiteral("result")).toArray().at(0).toArray()) {
        const QJsonObject o = v.toObject();
        const uint id = uint(o.value(QStringLiteral("id")).toDouble());
        known = known || id == window;
        browser.push_back({id, o.value(QStringLiteral("title")).toString(),
                           o.value(QStringLiteral("rank")).toInt()});
    }
    if (!known) {
        replyError(message, errorName(QStringLiteral("NoWindow")),
                   QStringLiteral("No browser window %1").arg(window));
        return;
    }
    std::vector<WindowMatcher::ScreenWindow> screen;
    if (m_windows && m_browserPid > 0)
        for (WindowId w : m_windows->topLevelWindows())
            if (m_windows->processId(w) == m_browserPid)
                screen.push_back({w, m_windows->windowTitle(w)});
    // A window not on the screen (yet) has no handle: 0 matches no window.
    const WindowId id = WindowMatcher::match(std::move(browser), screen).value(window, 0);
    m_bus.send(message.createReply(QList<QVariant>{QVariant::fromValue(uint(id))}));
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
