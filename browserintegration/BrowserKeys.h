#pragma once

#include <QString>

namespace pandrel {

// Where the browser integration lives in the registry: the one spelling of its
// keys and value names. Only this library reads (RegisteredEntries,
// BrowserVersion), writes and removes (BrowserRegistration) them.
class BrowserKeys final {
public:
    // HKEY_USERS: one subkey per context-menu entry, named by its menu text;
    // its default value is the script page, "contexts" the context bits.
    static QString menuExt() { return usersBrowser() + QStringLiteral("\\MenuExt"); }
    static QString menuExtEntry(const QString& text)
    {
        return menuExt() + QLatin1Char('\\') + text;
    }
    static QString contexts() { return QStringLiteral("contexts"); }
    // The product's two entries.
    static QString fillEntry() { return QStringLiteral("[Pandrel]填表"); }
    static QString singleEntry() { return QStringLiteral("[Pandrel]功能扩展"); }

    // HKEY_LOCAL_MACHINE: one subkey per toolbar button, named by its identifier.
    static QString extensions() { return browser() + QStringLiteral("\\Extensions"); }
    static QString extension(const QString& id) { return extensions() + QLatin1Char('\\') + id; }
    // HKEY_USERS: the same keys for one user, where a user who may not write
    // the machine hive has the buttons registered.
    static QString userExtensions() { return usersBrowser() + QStringLiteral("\\Extensions"); }
    static QString userExtension(const QString& id)
    {
        return userExtensions() + QLatin1Char('\\') + id;
    }
    // The values of a toolbar button's key.
    static QString buttonText() { return QStringLiteral("ButtonText"); }
    static QString clsid() { return QStringLiteral("CLSID"); }
    static QString defaultVisible() { return QStringLiteral("Default Visible"); }
    static QString clsidExtension() { return QStringLiteral("ClsidExtension"); }
    static QString hotIcon() { return QStringLiteral("HotIcon"); }
    static QString icon() { return QStringLiteral("Icon"); }
    static QString menuStatusBar() { return QStringLiteral("MenuStatusBar"); }
    static QString menuText() { return QStringLiteral("MenuText"); }
    static QString script() { return QStringLiteral("Script"); }

    // HKEY_USERS: the toolbar buttons' command numbers, a value per identifier.
    static QString cmdMapping() { return userExtensions() + QStringLiteral("\\CmdMapping"); }
    static QString nextId() { return QStringLiteral("NextId"); }

    // HKEY_LOCAL_MACHINE: the browser's version, written by its installation.
    static QString compatibility() { return browser() + QStringLiteral("\\ActiveX Compatibility"); }
    static QString version() { return QStringLiteral("Version"); }

private:
    static QString browser() { return QStringLiteral("Software\\Microsoft\\Internet Explorer"); }
    static QString usersBrowser() { return QStringLiteral(".DEFAULT\\") + browser(); }
};

} // namespace pandrel
