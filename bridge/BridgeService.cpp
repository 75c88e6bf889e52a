/*
 * Turns D-Bus calls on the browser interface into messages to the extension, and its answers into
 * D-Bus replies. handleMessage vets a call, then answers it from the walk's stored results, or
 * passes it to hwnd or forward. Both of these go through ask, which parks a continuation in
 * m_waiting under a new id; received, the timeout or portClosed takes it out again, and whichever
 * comes first settles the call. received also serves the extension's own requests for menus and
 * runs. The constructor reads the definition, and start must succeed before calls can arrive.
 */
#include "bridge/BridgeService.h"

#include "bridge/BridgeJson.h"
#include "bridge/ExtensionPort.h"
#include "bridge/ResidentRelay.h"
#include "bridge/TriggerRunner.h"
#include "bridge/WindowMatcher.h"
#include "components/browseraccess/BrowserInterface.h"
#include "platform/Paths.h"
#include "platform/WindowSystem.h"

#include <QDBusConnectionInterface>
#include <QFile>
#include <QLoggingCategory>
#include <QTimer>
#include <unistd.h>
#include <utility>

// BridgeMain.cpp declares this same category at global scope, so the definition must stay outside
// the namespace.
Q_LOGGING_CATEGORY(lcBridge, "pandrel.bridge")

namespace pandrel {
namespace {

namespace Error = BrowserInterface::Error;

// The extension's words for its failures (bridge/README.md).
QString errorName(const QString& word)
{
    // These two words map to standard D-Bus errors, the rest to the interface's own names.
    if (word == QLatin1String("NotSupported"))
        return QDBusError::errorString(QDBusError::NotSupported);
    if (word == QLatin1String("Timeout")) return QDBusError::errorString(QDBusError::Timeout);
    // The word must match the whole last part of a name: the added dot keeps "Window" from
    // matching a name that ends in "NoWindow". A word that matches none becomes Error::Script.
    for (const QLatin1String name : {Error::NoWindow, Error::Gone, Error::OutOfRange,
                                     Error::NoProperty, Error::NoElement, Error::Unseen})
        if (name.endsWith(QLatin1Char('.') + word)) return name;
    return Error::Script;
}

// The interface's calls no extension can serve: a browser window nobody
// sees, replacing a page of the user's browser with a text, and where the
// browser draws its menus and buttons or which plug-in objects a page holds.
bool notOffered(const QString& method)
{
    // These names are tested after the lookup in the definition, so a caller gets NotSupported for
    // them rather than an unknown method.
    static const QStringList calls{QStringLiteral("CreateWindow"), QStringLiteral("Write"),
                                   QStringLiteral("ContextMenuEntries"),
                                   QStringLiteral("ToolbarButtons"),
                                   QStringLiteral("HostedControls")};
    return calls.contains(method);
}

// A caller gives up after its own wait; the bridge lets go a little before,
// so that the caller hears why.
constexpr int kMarginMs = 5000;

// How long what a walk over the windows learnt stands for the browser: a
// walk's calls come one after the other within milliseconds; a window the
// user opens or a title a page sets later is asked for again.
constexpr qint64 kWalkMs = 500;

// The calls of a walk; any other call ends it, as it may change the windows.
bool ofWalk(const QString& method)
{
    static const QStringList calls{QStringLiteral("WindowCount"), QStringLiteral("WindowAt"),
                                   QStringLiteral("Document"), QStringLiteral("DocumentType"),
                                   QStringLiteral("Hwnd")};
    return calls.contains(method);
}

} // namespace

// The relay is built from m_bus, not from the parameter, which has been moved from by then; m_bus
// must therefore stay declared before m_resident. The process id in m_name keeps the names of
// several running bridges apart. The relay is a child of this object, which deletes it.
BridgeService::BridgeService(QDBusConnection bus, ExtensionPort& port, TriggerRunner& triggers,
                             IWindowSystem* windows, std::int64_t browserPid, QObject* parent,
                             QString residentProgram)
    : QDBusVirtualObject(parent), m_bus(std::move(bus)), m_port(port), m_triggers(triggers),
      m_windows(windows), m_browserPid(browserPid),
      m_name(BrowserInterface::kBridgeServicePrefix + QStringLiteral("p%1").arg(::getpid())),
      m_shortMs(BrowserInterface::kShortCallMs - kMarginMs),
      m_longMs(BrowserInterface::kLongCallMs - kMarginMs),
      m_resident(new ResidentRelay(m_bus,
                                   residentProgram.isEmpty()
                                       ? Paths::installDir() + QStringLiteral("/Kestrup")
                                       : residentProgram,
                                   this))
{
    // A file that cannot be opened or parsed leaves m_definition empty. The object still exists
    // then, but start returns false and handleMessage takes no call.
    QFile file(BrowserInterface::kDefinition);
    if (file.open(QIODevice::ReadOnly))
        m_definition = InterfaceDefinition::parse(QString::fromUtf8(file.readAll()),
                                                  BrowserInterface::kInterface);
    if (!m_definition) qCWarning(lcBridge, "the browser interface's definition cannot be read");
}

BridgeService::~BridgeService() = default;

void BridgeService::setAnswerTimes(int shortMs, int longMs)
{
    // New times hold for calls asked from now on; a timer already running keeps the time it was
    // started with.
    m_shortMs = shortMs;
    m_longMs = longMs;
}

bool BridgeService::start()
{
    // Without a connection there is no bus interface to register the name with, so this test comes
    // first.
    if (!m_bus.isConnected() || !m_definition) return false;
    // The object is exported before the name is taken, so a program that sees the name appear can
    // call it at once.
    if (!m_bus.registerVirtualObject(BrowserInterface::kObjectPath, this,
                                     QDBusConnection::SingleNode))
        return false;
    // A name already in use fails here straight away: the request is not queued behind the owner,
    // and no later program can take the name over.
    const auto reply =
        m_bus.interface()->registerService(m_name, QDBusConnectionInterface::DontQueueService,
                                           QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid() || reply.value() != QDBusConnectionInterface::ServiceRegistered) {
        // Undo the export, so that a failed start leaves nothing reachable on the bus.
        m_bus.unregisterObject(BrowserInterface::kObjectPath);
        return false;
    }
    return true;
}

QString BridgeService::introspect(const QString&) const
{
    return m_definition ? m_definition->introspection() : QString();
}

void BridgeService::refuse(const QDBusMessage& call, const QString& error, const QString& text)
{
    m_bus.send(call.createErrorReply(error, text));
}

bool BridgeService::handleMessage(const QDBusMessage& call, const QDBusConnection&)
{
    // Returning false makes QtDBus send its own error reply. Returning true means the reply has
    // been sent here or will follow later.
    if (!m_definition) return false;
    // D-Bus lets a caller leave out the interface; such a call is looked up by its method name
    // alone.
    if (!call.interface().isEmpty() && call.interface() != m_definition->name()) return false;
    const InterfaceDefinition::Method* method = m_definition->method(call.member());
    if (!method) return false;
    // Only programs of this user may drive the user's browser.
    if (!m_callers.allowed(m_bus, call.service())) {
        refuse(call, QDBusError::errorString(QDBusError::AccessDenied),
               QStringLiteral("The browser serves only its own user's programs"));
        return true;
    }
    // Later code reads arguments by position and converts them without checks, as in
    // value(0).toUInt(). That holds because a call whose signature differs in the least stops
    // here.
    if (call.signature() != method->inSignature()) {
        refuse(call, QDBusError::errorString(QDBusError::InvalidArgs),
               QStringLiteral("%1 takes (%2)").arg(call.member(), method->inSignature()));
        return true;
    }
    if (notOffered(call.member())) {
        refuse(call, QDBusError::errorString(QDBusError::NotSupported),
               QStringLiteral("%1 is not offered by this browser").arg(call.member()));
        return true;
    }
    // This must come before the stored answers are tried: a SetBoxValues between WindowCount and
    // WindowAt sends that WindowAt to the extension again. Calls refused above leave the walk as
    // it was.
    if (!ofWalk(call.member())) m_walk = {};
    if (answerFromWalk(call)) return true;
    // Reached when the walk could not tell. Hwnd never goes to the extension by its own name; hwnd
    // asks for the window list instead.
    if (call.member() == QLatin1String("Hwnd")) {
        hwnd(call);
        return true;
    }
    // As the bundled browser answers it, before anything reaches the page.
    if (call.member() == QLatin1String("SetBoxValues") &&
        call.arguments().value(2).toStringList().size() !=
            call.arguments().value(3).toStringList().size()) {
        refuse(call, QDBusError::errorString(QDBusError::InvalidArgs),
               QStringLiteral("As many values as boxes are needed"));
        return true;
    }
    // The reply is sent from a continuation once the extension answers, so the call counts as
    // handled although nothing has gone back yet.
    forward(call, *method);
    return true;
}

void BridgeService::replyError(const QDBusMessage& call, const QJsonObject& answer)
{
    refuse(call, errorName(answer.value(QStringLiteral("error")).toString()),
           answer.value(QStringLiteral("text")).toString());
}

void BridgeService::forward(const QDBusMessage& call, const InterfaceDefinition::Method& method)
{
    QJsonArray args;
    const QList<QVariant> in = call.arguments();
    for (qsizetype i = 0; i < in.size() && i < method.in.size(); ++i) {
        const std::optional<QJsonValue> v = BridgeJson::fromDBus(in.at(i), method.in.at(i));
        // A type outside BridgeJson's set ends the call before anything is sent to the extension.
        if (!v) {
            refuse(call, QDBusError::errorString(QDBusError::NotSupported),
                   QStringLiteral("%1 takes a type the bridge cannot pass").arg(call.member()));
            return;
        }
        args.append(*v);
    }
    // A method without the annotation yields an empty string here and so gets the short wait.
    const bool longCall =
        method.annotations.value(BrowserInterface::kWaitAnnotation) == QLatin1String("long");
    // The continuation runs after this function has returned, so it holds its own copies of the
    // call and the output types.
    const QStringList out = method.out;
    // The extension knows each call by the interface's own method name.
    ask(call.member(), args, longCall ? m_longMs : m_shortMs,
        [this, call, out](const QJsonObject& answer) {
            if (answer.contains(QStringLiteral("error"))) {
                replyError(call, answer);
                return;
            }
            // A missing result becomes an empty array, and at() past the end gives an undefined
            // value that toDBus refuses. An answer with too few values therefore ends in an error,
            // not in a partial reply.
            const QJsonArray result = answer.value(QStringLiteral("result")).toArray();
            // The full result is handed over here, because the loop below drops what exceeds the
            // outputs. With one output, a WindowCount result of [2, [a, b]] replies 2, and the
            // list is kept for the walk.
            keepForWalk(call.member(), call.arguments(), result);
            QList<QVariant> reply;
            for (qsizetype i = 0; i < out.size(); ++i) {
                const std::optional<QVariant> v = BridgeJson::toDBus(result.at(i), out.at(i));
                if (!v) {
                    refuse(
                        call, Error::Script,
                        QStringLiteral("The browser's answer does not fit %1").arg(call.member()));
                    return;
                }
                reply.append(*v);
            }
            m_bus.send(call.createReply(reply));
        });
}

void BridgeService::ask(const QString& call, const QJsonArray& args, int waitMs, Answer answer)
{
    // Ids count up from 1 and are not reused, so a late answer cannot be taken for that of a newer
    // call.
    const qint64 id = m_nextId++;
    // Stored before the message is sent, so the answer finds its continuation however soon it
    // comes.
    m_waiting.insert(id, std::move(answer));
    // An answer that never comes (a page that hangs, an extension that lost
    // the call) must not hold its caller, nor stay here.
    QTimer::singleShot(waitMs, this, [this, id, call, waitMs] {
        // take returns an empty function when the call was already answered, and the timer then
        // does nothing. With this object as its context, the timer does not fire after the object
        // is gone.
        if (Answer answer = m_waiting.take(id))
            answer({{QStringLiteral("error"), QStringLiteral("Timeout")},
                    {QStringLiteral("text"),
                     QStringLiteral("The browser did not answer %1 within %2 ms")
                         .arg(call)
                         .arg(waitMs)}});
    });
    // The extension must send the id back with its answer; received finds the continuation by it.
    m_port.send({{QStringLiteral("id"), id},
                 {QStringLiteral("call"), call},
                 {QStringLiteral("args"), args}},
                id);
}

void BridgeService::keepForWalk(const QString& method, const QList<QVariant>& in,
                                const QJsonArray& result)
{
    // What follows the outputs is for the bridge alone.
    if (method == QLatin1String("WindowCount")) {
        // Each WindowCount answer starts afresh. If it brings no list, the timer stays invalid and
        // the calls that follow go to the extension.
        m_walk = {};
        if (result.size() > 1 && result.at(1).isArray()) {
            m_walk.windows = result.at(1).toArray();
            // The age runs from this answer and later calls do not renew it: a WindowAt 600 ms
            // afterwards is asked for again even if others came in between.
            m_walk.age.start();
        }
    } else if (method == QLatin1String("Document") && m_walk.age.isValid()) {
        // Only the latest document is remembered, and only while a walk is under way. An empty
        // docType means that the type is not known.
        m_walk.docWindow = in.value(0).toUInt();
        m_walk.doc = result.at(0).toString();
        m_walk.docType = result.size() > 1 ? result.at(1).toString() : QString();
    }
}

bool BridgeService::answerFromWalk(const QDBusMessage& call)
{
    // An expired walk is dropped whole, so that its list and its document type cannot outlive each
    // other. The validity test must come first, as an unstarted timer has no meaningful age.
    if (!m_walk.age.isValid() || m_walk.age.hasExpired(kWalkMs)) {
        m_walk = {};
        return false;
    }
    const QString& method = call.member();
    const QList<QVariant> in = call.arguments();
    if (method == QLatin1String("WindowAt") && m_walk.windows) {
        const int index = in.value(0).toInt();
        // The stored list settles this without a round trip: with two windows, 0 and 1 are valid,
        // while -1 and 2 are refused.
        if (index < 0 || index >= m_walk.windows->size()) {
            refuse(call, Error::OutOfRange, QStringLiteral("No window at %1").arg(index));
            return true;
        }
        const std::optional<uint> id =
            BridgeJson::to<uint>(m_walk.windows->at(index).toObject().value(QStringLiteral("id")));
        // An entry without a usable id does not fail the call; the extension is asked instead.
        if (!id) return false;
        m_bus.send(call.createReply(QList<QVariant>{QVariant::fromValue(*id)}));
        return true;
    }
    if (method == QLatin1String("Hwnd") && m_walk.windows) {
        const uint window = in.value(0).toUInt();
        // A window the list does not hold (a tab a choice was made in, a
        // window opened since) is asked for.
        for (const QJsonValue& v : *m_walk.windows)
            if (BridgeJson::to<uint>(v.toObject().value(QStringLiteral("id"))) == window) {
                // The list is passed on in the form of an extension answer, so answerHwnd serves
                // this path and hwnd alike.
                answerHwnd(call, window, {{QStringLiteral("result"), QJsonArray{*m_walk.windows}}});
                return true;
            }
        return false;
    }
    // Both the window and the document must be those of the last Document call; otherwise the type
    // could belong to another page.
    if (method == QLatin1String("DocumentType") && !m_walk.docType.isEmpty() &&
        in.value(0).toUInt() == m_walk.docWindow && in.value(1).toString() == m_walk.doc) {
        m_bus.send(call.createReply(QList<QVariant>{m_walk.docType}));
        return true;
    }
    return false;
}

void BridgeService::hwnd(const QDBusMessage& call)
{
    const uint window = call.arguments().value(0).toUInt();
    // The window number is kept in the continuation, since the extension is asked for its whole
    // list and not for this one window.
    ask(QStringLiteral("WindowList"), {}, m_shortMs,
        [this, call, window](const QJsonObject& answer) { answerHwnd(call, window, answer); });
}

void BridgeService::answerHwnd(const QDBusMessage& call, uint window, const QJsonObject& answer)
{
    if (answer.contains(QStringLiteral("error"))) {
        replyError(call, answer);
        return;
    }
    std::vector<WindowMatcher::BrowserWindow> browser;
    bool known = false;
    // A missing or empty result makes this loop run zero times, and the call then ends in
    // NoWindow.
    for (const QJsonValue& v : answer.value(QStringLiteral("result")).toArray().at(0).toArray()) {
        const QJsonObject o = v.toObject();
        const uint id = BridgeJson::to<uint>(o.value(QStringLiteral("id"))).value_or(0);
        known = known || id == window;
        browser.push_back({id, o.value(QStringLiteral("title")).toString(),
                           o.value(QStringLiteral("rank")).toInt()});
    }
    if (!known) {
        // A window the browser does not list is an error, unlike a listed one without a match on
        // the screen, which is answered with 0.
        refuse(call, Error::NoWindow, QStringLiteral("No browser window %1").arg(window));
        return;
    }
    std::vector<WindowMatcher::ScreenWindow> screen;
    // Taking only windows of the browser's own process keeps another program's window with the
    // same title out of the match. Without a window system or a process id the list stays empty.
    if (m_windows && m_browserPid > 0)
        for (WindowId w : m_windows->topLevelWindows())
            if (m_windows->processId(w) == m_browserPid)
                screen.push_back({w, m_windows->windowTitle(w)});
    // A window not on the screen (yet) has no handle: 0 matches no window.
    const WindowId id = WindowMatcher::match(std::move(browser), screen).value(window, 0);
    // The handle is narrowed to uint so that it goes out as D-Bus type u.
    m_bus.send(call.createReply(QList<QVariant>{QVariant::fromValue(uint(id))}));
}

void BridgeService::received(const QJsonObject& message)
{
    // An id alone does not make an answer: a button request carries one too, as its button's name.
    // {"id": 7, "result": [...]} is an answer, {"run": "button", "id": "x"} is not.
    if (message.contains(QStringLiteral("id")) && !message.contains(QStringLiteral("run"))) {
        const qint64 id = qint64(message.value(QStringLiteral("id")).toDouble());
        // An answer that comes after its timeout finds no continuation and is dropped.
        if (Answer answer = m_waiting.take(id)) answer(message);
        return;
    }
    const QString ask = message.value(QStringLiteral("ask")).toString();
    if (ask == QLatin1String("menus")) {
        m_port.send({{QStringLiteral("menus"), m_triggers.menus()}});
        return;
    }
    if (ask == QLatin1String("resident")) {
        // The extension's own numbering of its requests comes back with the answer.
        const QJsonValue ref = message.value(QStringLiteral("ref"));
        // A request that does not mention start counts as true.
        const bool start = message.value(QStringLiteral("start")).toBool(true);
        // The answer may come later, so ref is copied into the callback and returned unchanged.
        m_resident->menus(start, [this, ref](const QJsonObject& menus) {
            // An error goes back at the top level, menus under "resident"; either way ref is
            // added, as in {"resident": {...}, "ref": 4}.
            QJsonObject out = menus.contains(QStringLiteral("error"))
                                  ? menus
                                  : QJsonObject{{QStringLiteral("resident"), menus}};
            out.insert(QStringLiteral("ref"), ref);
            m_port.send(out);
        });
        return;
    }
    const QString run = message.value(QStringLiteral("run")).toString();
    // The extension names an entry or a button; what runs is what the
    // registry says for it, never a path from the browser.
    if (run == QLatin1String("entry")) {
        m_triggers.runEntry(message.value(QStringLiteral("text")).toString());
    } else if (run == QLatin1String("button")) {
        m_triggers.runButton(message.value(QStringLiteral("id")).toString());
    } else if (run == QLatin1String("fill")) {
        m_triggers.runFill();
    } else if (run == QLatin1String("choice")) {
        // A command of the resident program's menus, for the window (a tab,
        // as the extension numbers it) the choice was made in.
        const std::optional<uint> window =
            BridgeJson::to<uint>(message.value(QStringLiteral("window")));
        const std::optional<int> index =
            BridgeJson::to<int>(message.value(QStringLiteral("index")));
        const QString command = message.value(QStringLiteral("command")).toString();
        // window and index are tested for being present, not for being nonzero, so index 0 is a
        // valid choice. An index of 1.5 or a missing one gives nullopt, and the choice is logged
        // and dropped.
        if (window && index && !command.isEmpty())
            m_resident->choose(command, *index, m_name, *window);
        else
            qCWarning(lcBridge) << "a choice without its command or window";
    } else {
        // An unknown "ask" ends here as well, since its "run" is empty. The extension gets no
        // reply.
        qCWarning(lcBridge) << "unknown request from the extension";
    }
}

void BridgeService::portClosed()
{
    // The map is emptied before the continuations run, so one that changed m_waiting could not
    // disturb the loop, and timers still pending find nothing to answer.
    const auto waiting = std::exchange(m_waiting, {});
    // The continuations treat this like an error from the extension: errorName turns "Gone" into
    // the interface's error for the waiting caller. BridgeMain quits only after this returns.
    for (const Answer& answer : waiting)
        answer({{QStringLiteral("error"), QStringLiteral("Gone")},
                {QStringLiteral("text"), QStringLiteral("The browser closed")}});
}

} // namespace pandrel
