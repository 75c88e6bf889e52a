/*
 * Reads the context-menu entries and toolbar buttons back from the hives and turns them into plain
 * structs. Both lists leave out anything without a script, and isRegisteredScript searches those
 * same filtered lists, so a hidden button's script does not count as registered on that button's
 * account. No result is cached.
 */
#include "browserintegration/RegisteredEntries.h"

#include "browserintegration/BrowserKeys.h"
#include "platform/ClassIds.h"
#include "platform/Registry.h"

namespace pandrel {
namespace {

QString text(IRegistry& registry, RegRoot root, const QString& key, const QString& name)
{
    // A missing value and an empty one both come back as empty text, and a number comes back as
    // its decimal digits.
    const auto v = registry.value(root, key, name);
    if (!v) return {};
    if (v->type != RegType::String) return QString::number(v->dword);
    // Registered text carries its terminating null, as the platform stores it.
    QString t = v->text;
    if (t.endsWith(QChar(u'\0'))) t.chop(1);
    return t;
}

} // namespace

QList<MenuExtEntry> RegisteredEntries::menuEntries(IRegistry& registry)
{
    QList<MenuExtEntry> entries;
    const QString root = BrowserKeys::menuExt();
    for (const QString& name : registry.subKeys(RegRoot::Users, root)) {
        const QString key = root + QLatin1Char('\\') + name;
        MenuExtEntry e;
        e.text = name;
        e.script = text(registry, RegRoot::Users, key, QString());
        if (e.script.isEmpty()) continue;
        if (const auto c = registry.value(RegRoot::Users, key, BrowserKeys::contexts())) {
            if (c->type == RegType::Dword)
                e.contexts = c->dword;
            else {
                bool ok = false;
                const uint v = c->text.toUInt(&ok, 0);
                // Text that is no number leaves contexts unset, which showsIn treats as every
                // context.
                if (ok) e.contexts = v;
            }
        }
        entries.append(e);
    }
    return entries;
}

QList<ToolbarButton> RegisteredEntries::toolbarButtons(IRegistry& registry)
{
    QList<ToolbarButton> buttons;
    QStringList seen;
    // The machine's buttons first, then the user's own (registered there when
    // the user may not write the machine hive).
    const std::pair<RegRoot, QString> hives[] = {
        {RegRoot::LocalMachine, BrowserKeys::extensions()},
        {RegRoot::Users, BrowserKeys::userExtensions()},
    };
    for (const auto& [hive, root] : hives)
        for (const QString& id : registry.subKeys(hive, root)) {
            // Identifiers differing only in the case of their hex digits are the same button, and
            // the machine's copy wins because its hive is read first.
            if (seen.contains(id, Qt::CaseInsensitive)) continue;
            const QString key = root + QLatin1Char('\\') + id;
            auto get = [&](const QString& name) { return text(registry, hive, key, name); };
            if (get(BrowserKeys::clsid())
                    .compare(QLatin1String(clsid::ScriptButton), Qt::CaseInsensitive) != 0)
                continue;
            // Only an explicit "No" hides a button; a missing value leaves it visible.
            if (get(BrowserKeys::defaultVisible())
                    .compare(QLatin1String("No"), Qt::CaseInsensitive) == 0)
                continue;
            ToolbarButton b;
            b.id = id;
            b.text = get(BrowserKeys::buttonText());
            b.icon = get(BrowserKeys::icon());
            b.hotIcon = get(BrowserKeys::hotIcon());
            b.script = get(BrowserKeys::script());
            b.menuText = get(BrowserKeys::menuText());
            b.statusText = get(BrowserKeys::menuStatusBar());
            if (b.script.isEmpty()) continue;
            // An identifier is marked as seen only once its button is accepted. A machine key
            // without a script therefore does not hide a complete button of the same identifier in
            // the user's hive.
            seen.append(id);
            buttons.append(b);
        }
    return buttons;
}

bool RegisteredEntries::isRegisteredScript(IRegistry& registry, const QString& path)
{
    // The paths are compared as exact, case-sensitive strings, so another spelling of the same
    // file does not match.
    for (const MenuExtEntry& e : menuEntries(registry))
        if (e.script == path) return true;
    for (const ToolbarButton& b : toolbarButtons(registry))
        if (b.script == path) return true;
    return false;
}

std::uint32_t RegisteredEntries::contextOf(bool control, bool image, bool anchor, bool selection,
                                           bool table)
{
    // The order of the tests is the ranking. An image inside a link gives only ContextImage (0x2),
    // so an entry registered for anchors alone (0x20) does not show there.
    if (control) return ContextControl;
    if (image) return ContextImage;
    if (anchor) return ContextAnchor;
    if (selection) return ContextTextSelection;
    if (table) return ContextTable;
    return ContextDefault;
}

} // namespace pandrel
