/*
 * Keeps native control widgets lined up with the object elements of a page. A scan asks the page's
 * script for the elements' boxes, and the answer, arriving later, goes to place, which matches it
 * against m_controls by element id: new ids get an entry, known ones are moved, missing ones are
 * dropped. Refused elements keep an entry without a widget, so hosted can report them too.
 */
#include "browser/ControlHost.h"

#include "browser/BrowserPage.h"
#include "browser/PageScript.h"
#include "platform/ComponentRuntime.h"

#include <QJsonArray>
#include <QWidget>

namespace pandrel {

ControlHost::ControlHost(BrowserPage* page, QWidget* view, IComponentRuntime* runtime)
    : QObject(page), m_page(page), m_view(view), m_runtime(runtime)
{
}

ControlHost::~ControlHost()
{
    clear();
}

void ControlHost::clear()
{
    for (auto& [id, e] : m_controls) {
        // The object goes first: it may still use its widget while finishing.
        e.object.reset();
        // The QPointer is null if the widget has already gone, and deleting null does nothing.
        delete e.widget.data();
    }
    m_controls.clear();
}

void ControlHost::scan()
{
    // One query at a time; scroll and resize bursts collapse into one rescan.
    if (m_scanning) {
        m_rescan = true;
        return;
    }
    m_scanning = true;
    QPointer<ControlHost> self(this);
    m_page->runJavaScript(PageScript::call(QString(), PageScript::objectBoxes()),
                          PageScript::worldId(), [self](const QVariant& result) {
                              // The answer comes asynchronously, so the host may have been
                              // destroyed meanwhile.
                              if (!self) return;
                              QString error;
                              const QJsonValue v = PageScript::parse(result, &error);
                              // A failed query leaves the current controls as they are; an empty
                              // list would remove them all.
                              if (error.isEmpty()) self->place(v.toArray().toVariantList());
                              self->m_scanning = false;
                              // m_scanning must be false by now, or this scan would only set
                              // m_rescan again and return.
                              if (std::exchange(self->m_rescan, false)) self->scan();
                          });
}

void ControlHost::place(const QList<QVariant>& boxes)
{
    std::map<int, bool> seen;
    for (const QVariant& b : boxes) {
        const QVariantList box = b.toList();
        // A box is id, classid, x, y, width, height.
        if (box.size() != 6) continue;
        const int id = box[0].toInt();
        seen[id] = true;
        const QRect rect(qRound(box[2].toDouble()), qRound(box[3].toDouble()),
                         qRound(box[4].toDouble()), qRound(box[5].toDouble()));
        auto it = m_controls.find(id);
        if (it == m_controls.end()) {
            const QString classid = box[1].toString().trimmed();
            if (!classid.startsWith(QLatin1String("clsid:"), Qt::CaseInsensitive)) continue;
            // Refused, not retried: a page that may not host stays without control.
            Entry entry;
            // Braced upper case is the form the runtime is asked with: "clsid:12ab" becomes
            // "{12AB}".
            const QString clsid =
                QLatin1Char('{') + classid.mid(6).trimmed().toUpper() + QLatin1Char('}');
            entry.clsid = clsid;
            if (m_runtime && m_page->isTrusted() && m_runtime->isControlClass(clsid)) {
                entry.object = m_runtime->createByClsid(clsid);
                if (auto* control = entry.object.as<IControl>(IID_IControl))
                    entry.widget = control->widget(m_view);
                else
                    entry.object.reset();
            }
            // Stored even when refused, so later scans find the id and don't try to create it
            // again.
            it = m_controls.emplace(id, std::move(entry)).first;
        }
        it->second.box = rect;
        if (QWidget* w = it->second.widget) {
            w->setGeometry(rect);
            w->setVisible(rect.width() > 0 && rect.height() > 0);
            w->raise();
        }
    }
    for (auto it = m_controls.begin(); it != m_controls.end();) {
        if (seen.count(it->first)) {
            ++it;
            continue;
        }
        it->second.object.reset();
        delete it->second.widget.data();
        it = m_controls.erase(it);
    }
}

QList<ControlHost::Hosted> ControlHost::hosted() const
{
    QList<Hosted> list;
    for (const auto& [id, e] : m_controls)
        list.append({e.clsid, !e.widget.isNull(), e.box});
    return list;
}

} // namespace pandrel
