/*
 * Answers D-Bus calls about the browser's windows, which callers name by serial. Calls that need
 * only the window are answered at once. Calls that need the page are delayed: the slot returns a
 * placeholder, a script runs in the page, and its callback answers a saved copy of the message.
 * runOnPage serves calls that the top document answers alone, runWithFrames those that also gather
 * answers from frames of another origin. Both take a claim from answerOnce, so a result and a
 * closing window cannot both answer. Nothing is served before start has succeeded.
 */
#include "browser/BrowserService.h"

#include "browser/BrowserApp.h"
#include "browser/BrowserPage.h"
#include "browser/BrowserWindow.h"
#include "browser/ControlHost.h"
#include "browser/PageScript.h"
#include "browserserviceadaptor.h"
#include "components/browseraccess/BrowserInterface.h"

#include <QDBusConnectionInterface>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <memory>
#include <unistd.h>

namespace pandrel {
namespace {

namespace Error = BrowserInterface::Error;

const QString kPageEnded = QStringLiteral("The page went away before it answered");
// How long a call waits for the frames of another origin it asked.
constexpr int kFrameWaitMs = 1500;

// The page script's own words for its failures.
QLatin1String errorName(const QString& word)
{
    if (word == QLatin1String("gone")) return Error::Gone;
    if (word == QLatin1String("range")) return Error::OutOfRange;
    if (word == QLatin1String("noprop")) return Error::NoProperty;
    if (word == QLatin1String("none")) return Error::NoElement;
    if (word == QLatin1String("unseen")) return Error::Unseen;
    // A word not listed counts as a script failure. The word itself still reaches the caller, as
    // the text of the error reply.
    return Error::Script;
}

QStringList strings(const QJsonValue& v)
{
    // A value that is no array gives an empty list; an element that is no string gives an empty
    // string, so the positions stay in step with the parallel lists.
    QStringList list;
    const QJsonArray a = v.toArray();
    list.reserve(a.size());
    for (const QJsonValue& s : a)
        list.append(s.toString());
    return list;
}

// A delayed answer goes out exactly once. The returned claim is true for its
// first caller only, who then sends the answer; when the window closes or its
// page's process ends before anyone claimed it, the caller gets Gone.
std::function<bool()> answerOnce(BrowserWindow* w, QDBusConnection bus, const QDBusMessage& msg)
{
    // Shared by the claim, however often it is copied, and the guard's destroyed handler. exchange
    // returns the old value, so whoever finds false goes on to answer and all later ones find
    // true.
    auto done = std::make_shared<bool>(false);
    // A child of the window, so it dies with it; the end of the page's process deletes it too.
    // Either way its destroyed signal is what sends Gone.
    QPointer<QObject> guard = new QObject(w);
    QObject::connect(w, &BrowserWindow::pageProcessEnded, guard.data(), &QObject::deleteLater);
    QObject::connect(guard.data(), &QObject::destroyed, [done, bus, msg]() mutable {
        if (std::exchange(*done, true)) return;
        bus.send(msg.createErrorReply(Error::Gone, kPageEnded));
    });
    return [done, guard] {
        if (std::exchange(*done, true)) return false;
        // done is already set, so the destroyed signal raised here sends nothing. Deleting the
        // guard now also keeps answered calls from piling up guards on a window that stays open.
        delete guard.data();
        return true;
    };
}

// Runs a call's body on the window's page and hands its result on. The
// call goes without the shared page script's text, and again with it only
// where the document's world does not hold the script yet: its first call.
void runCall(QWebEnginePage* page, const QString& doc, const QString& body,
             std::function<void(const QVariant&)> done)
{
    QPointer<QWebEnginePage> target(page);
    page->runJavaScript(PageScript::callInstalled(doc, body), PageScript::worldId(),
                        [target, doc, body, done](const QVariant& result) {
                            // The page may be gone by the time the first result arrives, hence the
                            // QPointer. done is called on this path too, so that the waiting call
                            // still gets its answer.
                            if (!PageScript::isNoScript(result) || !target) {
                                done(result);
                                return;
                            }
                            target->runJavaScript(PageScript::call(doc, body),
                                                  PageScript::worldId(), done);
                        });
}

} // namespace

BrowserService::BrowserService(BrowserApp& app, QDBusConnection bus, QObject* parent)
    : QObject(parent), m_app(app), m_bus(std::move(bus))
{
    // Owned by this object; the bus delivers the calls through it.
    new BrowserServiceAdaptor(this);
}

bool BrowserService::start()
{
    // The object is exported before the name is taken, so a program that sees the name appear
    // finds the object already there. If the name cannot be had, the object is withdrawn again.
    if (!m_bus.registerObject(BrowserInterface::kObjectPath, this, QDBusConnection::ExportAdaptors))
        return false;
    const auto reply = m_bus.interface()->registerService(
        BrowserInterface::kService, QDBusConnectionInterface::DontQueueService,
        QDBusConnectionInterface::DontAllowReplacement);
    // A valid reply only says that the bus answered; the name may still belong to another browser.
    // DontQueueService makes that case come back at once instead of waiting in line, and the
    // program then hands its address to the other browser.
    if (!reply.isValid() || reply.value() != QDBusConnectionInterface::ServiceRegistered) {
        m_bus.unregisterObject(BrowserInterface::kObjectPath);
        return false;
    }
    return true;
}

bool BrowserService::callerAllowed()
{
    // message() is the call now being served, so this works only inside a slot that the bus
    // invoked. After sendErrorReply the slot's return value is ignored, which is why callers can
    // simply return 0 or an empty value.
    if (m_callers.allowed(m_bus, message().service())) return true;
    sendErrorReply(QDBusError::AccessDenied,
                   QStringLiteral("The browser serves only its own user's programs"));
    return false;
}

BrowserWindow* BrowserService::windowOrError(uint window)
{
    // Null means that an error reply has already gone out, for a refused caller or for an unknown
    // serial. Callers must return without sending another.
    if (!callerAllowed()) return nullptr;
    BrowserWindow* w = m_app.window(window);
    if (!w) sendErrorReply(Error::NoWindow, QStringLiteral("No browser window %1").arg(window));
    return w;
}

void BrowserService::runOnPage(uint window, const QString& doc, const QString& body,
                               Convert convert, std::function<void(BrowserWindow*)> after)
{
    BrowserWindow* w = windowOrError(window);
    if (!w) return;
    // A page whose process ended never runs the script nor answers.
    if (!w->pageProcessRunning()) {
        sendErrorReply(Error::Gone, kPageEnded);
        return;
    }
    // From here on the slot's return value is not sent, so each path below has to end in a reply.
    // The message is copied now because the call's context is no longer there when the callback
    // runs.
    setDelayedReply(true);
    const QDBusMessage msg = message();
    auto claim = answerOnce(w, m_bus, msg);
    QDBusConnection bus = m_bus;
    QPointer<BrowserWindow> target(w);
    runCall(w->page(), doc, body,
            [claim, bus, msg, target, convert, after](const QVariant& result) mutable {
                // Claimed before the result is looked at: if the guard has already sent Gone,
                // neither a value nor an error may follow.
                if (!claim()) return;
                // Every script answers with text; no answer at all means the page
                // was destroyed with the script still waiting.
                if (!result.isValid()) {
                    bus.send(msg.createErrorReply(Error::Gone, kPageEnded));
                    return;
                }
                QString error;
                const QJsonValue v = PageScript::parse(result, &error);
                if (!error.isEmpty()) {
                    bus.send(msg.createErrorReply(errorName(error), error));
                    return;
                }
                // Runs before the reply is sent, so a caller that hears back from Write can rely
                // on the window having been told of the new document. It is skipped when the
                // window is gone or the script failed.
                if (after && target) after(target.data());
                bus.send(msg.createReply(convert(v)));
            });
}

int BrowserService::WindowCount()
{
    if (!callerAllowed()) return 0;
    return m_app.windows().size();
}

uint BrowserService::WindowAt(int index)
{
    if (!callerAllowed()) return 0;
    const auto windows = m_app.windows();
    // Positions shift as windows close: when the first of three goes, the one at 1 is found at 0.
    // Callers should keep the serial returned here, not the index.
    if (index < 0 || index >= windows.size()) {
        sendErrorReply(Error::OutOfRange, QStringLiteral("No window at %1").arg(index));
        return 0;
    }
    return windows.at(index)->serial();
}

uint BrowserService::CreateWindow()
{
    if (!callerAllowed()) return 0;
    return m_app.createWindow()->serial();
}

uint BrowserService::OpenWindow(const QString& address)
{
    if (!callerAllowed()) return 0;
    BrowserWindow* w = m_app.openWindow(address);
    w->raise();
    w->activateWindow();
    return w->serial();
}

void BrowserService::ReleaseWindow(uint window)
{
    if (!callerAllowed()) return;
    // A new browser that nobody showed goes when its creator lets it go.
    BrowserWindow* w = m_app.window(window);
    // A visible window is left to the user. The window is looked up without windowOrError, so
    // releasing one that has already closed is no error.
    if (w && !w->isVisible()) w->close();
}

uint BrowserService::Hwnd(uint window)
{
    BrowserWindow* w = windowOrError(window);
    // winId creates the native window if there is none yet, so a window that was never shown has a
    // handle too.
    return w ? static_cast<uint>(w->winId()) : 0;
}

QString BrowserService::Title(uint window)
{
    BrowserWindow* w = windowOrError(window);
    return w ? w->windowTitle() : QString();
}

QString BrowserService::Address(uint window)
{
    BrowserWindow* w = windowOrError(window);
    return w ? w->page()->address().toString() : QString();
}

bool BrowserService::SetToolBar(uint window, bool on)
{
    BrowserWindow* w = windowOrError(window);
    if (w) w->setToolBarShown(on);
    // False is returned only after an error reply was sent, so the caller sees either true or an
    // error. SetMenuBar, SetVisible and Navigate work the same way.
    return w != nullptr;
}

bool BrowserService::SetMenuBar(uint window, bool on)
{
    BrowserWindow* w = windowOrError(window);
    if (w) w->setMenuBarShown(on);
    return w != nullptr;
}

bool BrowserService::SetVisible(uint window, bool on)
{
    BrowserWindow* w = windowOrError(window);
    if (!w) return false;
    w->setVisible(on);
    if (on) {
        w->raise();
        w->activateWindow();
    }
    return true;
}

bool BrowserService::IsVisible(uint window)
{
    BrowserWindow* w = windowOrError(window);
    return w && w->isVisible();
}

bool BrowserService::Navigate(uint window, const QString& address)
{
    BrowserWindow* w = windowOrError(window);
    // Only passes the address on; the reply does not wait for the page to load.
    if (w) w->navigate(address);
    return w != nullptr;
}

QString BrowserService::Document(uint window)
{
    // The converter builds the reply's arguments from the script's value. The empty value returned
    // below only satisfies the signature, as in the other page calls: by then the reply is either
    // delayed or already sent as an error.
    runOnPage(window, QString(), PageScript::documentToken(),
              [](const QJsonValue& v) { return QList<QVariant>{v.toString()}; });
    return {};
}

QString BrowserService::DocumentType(uint window, const QString& doc)
{
    runOnPage(window, doc, PageScript::documentType(),
              [](const QJsonValue& v) { return QList<QVariant>{v.toString()}; });
    return {};
}

int BrowserService::AllLength(uint window, const QString& doc)
{
    runOnPage(window, doc, PageScript::allLength(),
              [](const QJsonValue& v) { return QList<QVariant>{v.toInt()}; });
    return 0;
}

int BrowserService::AllItem(uint window, const QString& doc, int index)
{
    runOnPage(window, doc, PageScript::allItem(index),
              [](const QJsonValue& v) { return QList<QVariant>{v.toInt()}; });
    return 0;
}

int BrowserService::ActiveElement(uint window, const QString& doc)
{
    runOnPage(window, doc, PageScript::activeElement(),
              [](const QJsonValue& v) { return QList<QVariant>{v.toInt()}; });
    return 0;
}

bool BrowserService::Write(uint window, const QString& html)
{
    // Whatever document the window holds is replaced, as a write does.
    runOnPage(
        window, QString(), PageScript::write(html),
        [](const QJsonValue&) { return QList<QVariant>{true}; },
        [](BrowserWindow* w) { w->documentWritten(); });
    // Never reaches the caller: success is answered with true by the converter, failure with an
    // error reply.
    return false;
}

QStringList BrowserService::AllInfo(uint window, const QString& doc, QStringList&, QStringList&,
                                    QList<bool>&)
{
    // The script answers with four parallel arrays, three of strings and a last one of booleans.
    // The first becomes the return value and the others the out arguments, in that order; the
    // reference parameters stay unused because the reply is delayed.
    runOnPage(window, doc, PageScript::allInfo(), [](const QJsonValue& v) {
        const QJsonArray a = v.toArray();
        QList<bool> shown;
        const QJsonArray s = a.at(3).toArray();
        shown.reserve(s.size());
        for (const QJsonValue& b : s)
            shown.append(b.toBool());
        return QList<QVariant>{strings(a.at(0)), strings(a.at(1)), strings(a.at(2)),
                               QVariant::fromValue(shown)};
    });
    return {};
}

QStringList BrowserService::InnerTexts(uint window, const QString& doc, const QList<int>& indexes,
                                       QList<bool>&)
{
    runOnPage(window, doc, PageScript::innerTexts(indexes), [](const QJsonValue& v) {
        QStringList texts;
        QList<bool> present;
        // The second list tells a missing text from an empty one. An answer of "a", null and ""
        // gives the texts "a", "" and "" with the flags true, false and true.
        for (const QJsonValue& t : v.toArray()) {
            texts.append(t.toString());
            present.append(t.isString());
        }
        return QList<QVariant>{texts, QVariant::fromValue(present)};
    });
    return {};
}

bool BrowserService::SetValues(uint window, const QString& doc, const QList<int>& indexes,
                               const QStringList& values)
{
    // Values and indexes pair up by position, so unequal lengths are refused before a script runs
    // and no element is changed.
    if (indexes.size() != values.size()) {
        sendErrorReply(QDBusError::InvalidArgs,
                       QStringLiteral("As many values as indexes are needed"));
        return false;
    }
    runOnPage(window, doc, PageScript::setValues(indexes, values),
              [](const QJsonValue& v) { return QList<QVariant>{v.toBool()}; });
    return false;
}

QString BrowserService::ElementProperty(uint window, const QString& doc, int element,
                                        const QString& name)
{
    runOnPage(window, doc, PageScript::elementProperty(element, name),
              [](const QJsonValue& v) { return QList<QVariant>{v.toString()}; });
    return {};
}

bool BrowserService::ElementShown(uint window, const QString& doc, int element)
{
    runOnPage(window, doc, PageScript::elementShown(element),
              [](const QJsonValue& v) { return QList<QVariant>{v.toBool()}; });
    return false;
}

bool BrowserService::SetElementValue(uint window, const QString& doc, int element,
                                     const QString& value)
{
    // The script's value is ignored: a reply without an error counts as success. SetValues, by
    // contrast, passes on the boolean that its script returns.
    runOnPage(window, doc, PageScript::setElementValue(element, value),
              [](const QJsonValue&) { return QList<QVariant>{true}; });
    return false;
}

QString BrowserService::FillClassic(uint window, const QString& doc, const QString& request)
{
    // The result travels as JSON text in a single string. A value that is no array goes out as an
    // empty array.
    runOnPage(window, doc, PageScript::fillClassic(request), [](const QJsonValue& v) {
        return QList<QVariant>{
            QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact))};
    });
    return {};
}

QString BrowserService::Recognize(uint window, const QString& doc, const QString& request)
{
    runWithFrames(window, doc, PageScript::recognizeAll(request),
                  [](const QJsonValue& top, const QList<QJsonValue>& frames) {
                      // The top document's entries come first, then those of the frames in the
                      // order they answered, which need not be their order in the page. A top
                      // answer of two entries and frames with one and two give one flat array of
                      // five. A frame that missed the wait is simply absent.
                      QJsonArray all = top.toArray();
                      for (const QJsonValue& f : frames)
                          for (const QJsonValue& pick : f.toArray())
                              all.append(pick);
                      return QList<QVariant>{
                          QString::fromUtf8(QJsonDocument(all).toJson(QJsonDocument::Compact))};
                  });
    return {};
}

bool BrowserService::SetBoxValues(uint window, const QString& doc, const QStringList& boxes,
                                  const QStringList& values)
{
    if (boxes.size() != values.size()) {
        sendErrorReply(QDBusError::InvalidArgs,
                       QStringLiteral("As many values as boxes are needed"));
        return false;
    }
    runOnPage(window, doc, PageScript::setBoxValuesAll(boxes, values),
              [](const QJsonValue& v) { return QList<QVariant>{v.toBool()}; });
    return false;
}

QString BrowserService::FocusedBox(uint window, const QString& doc)
{
    runWithFrames(window, doc, PageScript::focusedBoxAll(),
                  [](const QJsonValue& top, const QList<QJsonValue>& frames) {
                      // The top document's own box, else the frame's box that
                      // took the focus last.
                      QJsonObject best = top.toObject();
                      if (!best.contains(QStringLiteral("box")))
                          for (const QJsonValue& f : frames) {
                              const QJsonObject o = f.toObject();
                              // The first frame with a box is taken whatever its time; a later one
                              // must have a greater "at" to replace it. Times of 5, 9 and 7 leave
                              // the box with 9, and on a tie the frame that answered first stays.
                              if (o.contains(QStringLiteral("box")) &&
                                  (!best.contains(QStringLiteral("box")) ||
                                   o.value(QStringLiteral("at")).toDouble() >
                                       best.value(QStringLiteral("at")).toDouble()))
                                  best = o;
                          }
                      // No box in the top document or in a frame that answered is a normal result,
                      // sent as an empty string and not as an error.
                      return QList<QVariant>{best.contains(QStringLiteral("box"))
                                                 ? QString::fromUtf8(QJsonDocument(best).toJson(
                                                       QJsonDocument::Compact))
                                                 : QString()};
                  });
    return {};
}

int BrowserService::ClearFilled(uint window, const QString& doc)
{
    runOnPage(window, doc, PageScript::clearFilledAll(),
              [](const QJsonValue& v) { return QList<QVariant>{v.toInt()}; });
    return 0;
}

// A page call that frames of another origin answer too: the top document
// answers {answer, id, asked}; the frames it asked answer through their
// page's frameReport, and the reply waits for them, bounded, since a frame
// may be gone or never answer.
void BrowserService::runWithFrames(uint window, const QString& doc, const QString& body,
                                   Merge merge)
{
    BrowserWindow* w = windowOrError(window);
    if (!w) return;
    if (!w->pageProcessRunning()) {
        sendErrorReply(Error::Gone, kPageEnded);
        return;
    }
    setDelayedReply(true);
    const QDBusMessage msg = message();
    auto claim = answerOnce(w, m_bus, msg);
    QDBusConnection bus = m_bus;
    QPointer<BrowserPage> page(w->page());
    runCall(w->page(), doc, body, [claim, bus, msg, page, merge](const QVariant& result) mutable {
        // Unlike in runOnPage, the claim is not taken at the top of the callback. While frames are
        // awaited the guard must stay alive, so that a window closing meanwhile is still answered
        // with Gone.
        if (!result.isValid()) {
            if (claim()) bus.send(msg.createErrorReply(Error::Gone, kPageEnded));
            return;
        }
        QString error;
        const QJsonObject v = PageScript::parse(result, &error).toObject();
        if (!error.isEmpty()) {
            if (claim()) bus.send(msg.createErrorReply(errorName(error), error));
            return;
        }
        struct Gathered {
            QJsonValue top;
            QList<QJsonValue> frames;
            QMetaObject::Connection connection;
            bool sent = false;
        };
        // Held by shared pointer because the report handler and the timer go on using it after
        // this callback has returned.
        auto state = std::make_shared<Gathered>();
        state->top = v.value(QStringLiteral("answer"));
        auto done = [claim, bus, msg, merge, state]() mutable {
            // The last report and the timer both end up here, and the timer fires even after a
            // complete answer; only the first one gets past this line. When no frames were asked
            // the connection is still empty and disconnecting it does nothing.
            if (std::exchange(state->sent, true)) return;
            QObject::disconnect(state->connection);
            if (claim()) bus.send(msg.createReply(merge(state->top, state->frames)));
        };
        const QString id = v.value(QStringLiteral("id")).toString();
        const int asked = v.value(QStringLiteral("asked")).toInt();
        if (asked <= 0 || !page) {
            done();
            return;
        }
        // The page is the context object of both the handler and the timer, so neither runs once
        // it is destroyed.
        state->connection =
            QObject::connect(page.data(), &BrowserPage::frameReport, page.data(),
                             [state, id, asked, done](const QJsonObject& report) mutable {
                                 // Several calls may be waiting on the same page, and each handler
                                 // sees every report; the id picks out those meant for this call.
                                 if (report.value(QStringLiteral("id")).toString() != id) return;
                                 state->frames.append(report.value(QStringLiteral("answer")));
                                 // With two frames asked, the second report sends the reply at
                                 // once. If only one comes, the timer sends the reply after 1500
                                 // ms with that single answer.
                                 if (state->frames.size() >= asked) done();
                             });
        QTimer::singleShot(kFrameWaitMs, page.data(), [done]() mutable { done(); });
    });
}

QStringList BrowserService::ContextMenuEntries(uint window, int x, int y)
{
    BrowserWindow* w = windowOrError(window);
    if (!w) return {};
    if (!w->pageProcessRunning()) {
        sendErrorReply(Error::Gone, kPageEnded);
        return {};
    }
    setDelayedReply(true);
    const QDBusMessage msg = message();
    auto claim = answerOnce(w, m_bus, msg);
    QDBusConnection bus = m_bus;
    // The window finds the entries and may hand them over after this slot has returned, so the
    // call keeps the same claim and saved message as a page call. Only the entries' texts are
    // sent.
    w->contextEntries(QPoint(x, y), [claim, bus, msg](const QList<MenuExtEntry>& entries) mutable {
        if (!claim()) return;
        QStringList texts;
        for (const MenuExtEntry& e : entries)
            texts.append(e.text);
        bus.send(msg.createReply(texts));
    });
    return {};
}

QStringList BrowserService::ToolbarButtons(uint window, QList<int>& geometry)
{
    BrowserWindow* w = windowOrError(window);
    QStringList texts;
    if (!w) return texts;
    for (const auto& [text, r] : w->toolbarButtons()) {
        texts.append(text);
        // Four numbers for each button, so the one at index i starts at 4 * i: the second button's
        // x is at 4. This call is answered at once, so the out argument filled here is what the
        // caller receives.
        geometry << r.x() << r.y() << r.width() << r.height();
    }
    return texts;
}

QStringList BrowserService::HostedControls(uint window, QList<bool>& hosted, QList<int>& geometry)
{
    BrowserWindow* w = windowOrError(window);
    QStringList ids;
    if (!w) return ids;
    // A control that is not hosted is listed too, with false in its place, which keeps the lists
    // parallel. Three controls give three ids, three flags and twelve numbers.
    for (const ControlHost::Hosted& h : w->controls()->hosted()) {
        ids.append(h.clsid);
        hosted.append(h.hosted);
        geometry << h.geometry.x() << h.geometry.y() << h.geometry.width() << h.geometry.height();
    }
    return ids;
}

} // namespace pandrel
