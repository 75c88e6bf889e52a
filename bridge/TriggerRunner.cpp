/*
 * Lists the registered context-menu entries and toolbar buttons as JSON and runs the script page
 * behind a chosen one. Entries are named by their text and buttons by their identifier, and both
 * are looked up in the registry again when run, so a choice made from an old list is checked
 * against the present registration. Every run ends in runScript, which reads the page and creates
 * its objects unless the page is refused. Listing reads the same pages, but just to learn which
 * menu they would pop.
 */
#include "bridge/TriggerRunner.h"

#include "browserintegration/RegisteredEntries.h"
#include "browserintegration/ScriptPage.h"
#include "common/StoreLayout.h"
#include "platform/ClassIds.h"

#include <QFile>
#include <QJsonArray>
#include <QLoggingCategory>
#include <algorithm>

Q_LOGGING_CATEGORY(lcTrigger, "pandrel.bridge.trigger")

namespace pandrel {
namespace {

// Icons travel as data addresses: the extension cannot read local files.
QString iconData(const QString& path)
{
    QFile f(path);
    // An empty result makes menus() leave the icon out. A file of exactly 65536 bytes still
    // passes; the limit keeps large files out of the JSON sent to the extension.
    if (path.isEmpty() || !f.open(QIODevice::ReadOnly) || f.size() > 64 * 1024) return {};
    const QString type = path.endsWith(QLatin1String(".png"), Qt::CaseInsensitive)
                             ? QStringLiteral("image/png")
                             : QStringLiteral("image/x-icon");
    return QStringLiteral("data:%1;base64,%2")
        .arg(type, QString::fromLatin1(f.readAll().toBase64()));
}

// Which of the resident program's menus a trigger object pops: the extension
// shows that menu itself in the entry's place.
QString menuOfProgId(const QString& progId)
{
    // ProgIDs are compared without regard to case, as COM does.
    if (progId.compare(QLatin1String(progid::KEY1pop), Qt::CaseInsensitive) == 0)
        return QStringLiteral("profile");
    if (progId.compare(QLatin1String(progid::popit), Qt::CaseInsensitive) == 0)
        return QStringLiteral("field");
    if (progId.compare(QLatin1String(progid::KEY2pop), Qt::CaseInsensitive) == 0)
        return QStringLiteral("options");
    return {};
}

} // namespace

// The three pointers are kept but not owned, so their objects must outlive this one. Registry and
// settings may be null: the lists are then empty or unordered, and nothing is found to run.
TriggerRunner::TriggerRunner(IRegistry* registry, IComponentRuntime* runtime,
                             ISettingsStore* settings, QString installDir)
    : m_registry(registry), m_runtime(runtime), m_settings(settings),
      m_installDir(std::move(installDir))
{
}

QJsonObject TriggerRunner::menus() const
{
    QJsonArray entries, buttons;
    // Without a registry both arrays are still present in the answer, just empty.
    if (m_registry) {
        for (const MenuExtEntry& e : RegisteredEntries::menuEntries(*m_registry)) {
            QJsonObject o{{QStringLiteral("text"), e.text}};
            if (e.contexts) o.insert(QStringLiteral("contexts"), qint64(*e.contexts));
            if (const QString menu = menuOf(e.script); !menu.isEmpty())
                o.insert(QStringLiteral("menu"), menu);
            entries.append(o);
        }
        // Registry keys come in identifier order, which is random; the menu
        // lists the buttons in the order registration made them ("Key1",
        // "Key2": "填表" before "选项"), then any others.
        QList<ToolbarButton> ordered = RegisteredEntries::toolbarButtons(*m_registry);
        const QStringList made = registeredButtons();
        // With recorded identifiers [A, B] and registry order C, B, A the ranks are 2, 1, 0 and
        // the result is A, B, C. Buttons that were not recorded share the rank made.size(), and
        // the stable sort keeps them in registry order among themselves.
        std::stable_sort(ordered.begin(), ordered.end(),
                         [&](const ToolbarButton& a, const ToolbarButton& b) {
                             const auto rank = [&](const ToolbarButton& x) {
                                 for (qsizetype i = 0; i < made.size(); ++i)
                                     if (made.at(i).compare(x.id, Qt::CaseInsensitive) == 0)
                                         return i;
                                 return made.size();
                             };
                             return rank(a) < rank(b);
                         });
        for (const ToolbarButton& b : ordered) {
            QJsonObject o{{QStringLiteral("id"), b.id}, {QStringLiteral("text"), b.text}};
            if (const QString menu = menuOf(b.script); !menu.isEmpty())
                o.insert(QStringLiteral("menu"), menu);
            if (const QString icon = iconData(b.icon); !icon.isEmpty())
                o.insert(QStringLiteral("icon"), icon);
            buttons.append(o);
        }
    }
    return {{QStringLiteral("entries"), entries}, {QStringLiteral("buttons"), buttons}};
}

QString TriggerRunner::menuOf(const QString& script) const
{
    // No object is created here. The first ProgID on the page that stands for a menu decides; a
    // page with none gives an empty string, and the "menu" key is then left out.
    const ScriptPage page = ScriptPage::read(m_registry, script, m_installDir);
    for (const QString& progId : page.progIds())
        if (const QString menu = menuOfProgId(progId); !menu.isEmpty()) return menu;
    return {};
}

QStringList TriggerRunner::runEntry(const QString& text)
{
    if (!m_registry) return {};
    // The text is the only name the extension has for an entry, so it must match exactly, and of
    // two entries with the same text the first is run.
    for (const MenuExtEntry& e : RegisteredEntries::menuEntries(*m_registry))
        if (e.text == text) return runScript(e.script);
    qCWarning(lcTrigger) << "no registered context-menu entry" << text;
    return {};
}

QStringList TriggerRunner::runButton(const QString& id)
{
    if (!m_registry) return {};
    for (const ToolbarButton& b : RegisteredEntries::toolbarButtons(*m_registry))
        if (b.id.compare(id, Qt::CaseInsensitive) == 0) return runScript(b.script);
    qCWarning(lcTrigger) << "no registered toolbar button" << id;
    return {};
}

QStringList TriggerRunner::registeredButtons() const
{
    // Registration records the buttons' identifiers for the uninstaller.
    QStringList ids;
    if (!m_settings) return ids;
    // The order of the two keys is the order menus() shows the buttons in. A key with no recorded
    // identifier is skipped, so the list may hold fewer than two.
    for (const QString& key : {StoreLayout::key1(), StoreLayout::key2()})
        if (const QString id = StoreLayout::buttonIdentifier(*m_settings, key); !id.isEmpty())
            ids.append(id);
    return ids;
}

QStringList TriggerRunner::runFill()
{
    // "Key1" is the fill button; that is the button the shortcut stands for.
    const QString id =
        m_settings ? StoreLayout::buttonIdentifier(*m_settings, StoreLayout::key1()) : QString();
    // Covers both a missing settings store and a button that was never recorded. An identifier
    // that is recorded but no longer in the registry gets past this and is reported by runButton.
    if (id.isEmpty()) {
        qCWarning(lcTrigger) << "no fill button is registered";
        return {};
    }
    return runButton(id);
}

QStringList TriggerRunner::runScript(const QString& path)
{
    const ScriptPage page = ScriptPage::read(m_registry, path, m_installDir);
    // The refusal is settled before create, so a page that is not registered or cannot be read
    // creates no objects.
    switch (page.refusal()) {
    case ScriptPage::Refusal::NotRegistered:
        qCWarning(lcTrigger) << path << "is not a registered script page";
        return {};
    case ScriptPage::Refusal::Unreadable:
        qCWarning(lcTrigger) << "cannot read" << path;
        return {};
    case ScriptPage::Refusal::None:
        break;
    }
    return page.create(m_runtime, [](const QString& progId) {
        qCWarning(lcTrigger) << "cannot create" << progId;
    });
}

} // namespace pandrel
