/*
 * Turns a program or class identifier into a live object. A program identifier is first resolved
 * to a class identifier; the class key then names a library, which is loaded once and asked
 * through its exported entry to create the object. A failure on the way yields a null pointer, and
 * those that are logged are logged once per text. The handles, the reported texts and the services
 * passed to new objects are kept in this instance, without any locking.
 */
#include "platform/runtime/DlComponentRuntime.h"

#include "platform/ComponentEntry.h"
#include "platform/Registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>

namespace pandrel {

Q_LOGGING_CATEGORY(lcRuntime, "pandrel.runtime", QtInfoMsg)

namespace {

// Registry texts may carry the terminating null their writer stored.
QString withoutTrailingNull(QString text)
{
    // Takes off one null at most: "/opt/a.so" stored with its null has 10 characters and comes
    // back with 9. It has to happen before trimming, as a null at the end would shield spaces in
    // front of it.
    if (text.endsWith(QChar(0))) text.chop(1);
    return text;
}

} // namespace

DlComponentRuntime::DlComponentRuntime(IRegistry& registry) : m_registry(registry)
{
    // Fills in the runtime and registry pointers, so objects can be created even if nobody
    // supplies services later.
    setServices(Services{});
}

DlComponentRuntime::~DlComponentRuntime() = default;

void DlComponentRuntime::setServices(const Services& services)
{
    m_services = services;
    // Gaps are filled only for these two services; other null pointers are passed on as null.
    if (!m_services.runtime) m_services.runtime = this;
    if (!m_services.registry) m_services.registry = &m_registry;
}

QString DlComponentRuntime::defaultText(const QString& path)
{
    const auto value = m_registry.value(RegRoot::ClassesRoot, path, QString());
    if (!value || value->type != RegType::String) return QString();
    return withoutTrailingNull(value->text).trimmed();
}

QString DlComponentRuntime::clsidForProgId(const QString& progId)
{
    // A backslash would make the text a path to some deeper key rather than the name of one class.
    if (progId.isEmpty() || progId.contains(QLatin1Char('\\'))) return QString();
    return defaultText(progId + QStringLiteral("\\Clsid"));
}

bool DlComponentRuntime::isControlClass(const QString& clsid)
{
    if (clsid.isEmpty() || clsid.contains(QLatin1Char('\\'))) return false;
    return m_registry.keyExists(RegRoot::ClassesRoot,
                                QStringLiteral("CLSID\\") + clsid + QStringLiteral("\\Control"));
}

void DlComponentRuntime::reportOnce(const QString& what, const QString& message)
{
    const QString text = what + QStringLiteral(": ") + message;
    // The key is the whole text, so the same subject is logged again when the reason differs.
    if (m_reported.contains(text)) return;
    m_reported.insert(text);
    qCWarning(lcRuntime, "%s", qPrintable(text));
}

void* DlComponentRuntime::library(const QString& path)
{
    // Only successful loads are stored, so a library that failed is tried again at the next
    // request.
    if (void* loaded = m_libraries.value(path)) return loaded;
    // RTLD_NOW makes unresolved symbols fail here instead of at a later call. RTLD_LOCAL keeps
    // each library's symbols out of the lookup for others, which matters because they export the
    // same entry name.
    void* handle = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        reportOnce(path, QStringLiteral("cannot load: ") + QString::fromLocal8Bit(::dlerror()));
        return nullptr;
    }
    m_libraries.insert(path, handle);
    return handle;
}

ComPtr<> DlComponentRuntime::createByProgId(const QString& progId)
{
    const QString clsid = clsidForProgId(progId);
    if (clsid.isEmpty()) {
        // Callers name the classes they need, so one missing is worth a line;
        // a page's own objects come by class identifier and stay quiet.
        if (!progId.isEmpty()) reportOnce(progId, QStringLiteral("no class is registered"));
        return ComPtr<>();
    }
    return createByClsid(clsid);
}

ComPtr<> DlComponentRuntime::createByClsid(const QString& clsid)
{
    if (clsid.isEmpty() || clsid.contains(QLatin1Char('\\'))) return ComPtr<>();
    const QString path =
        defaultText(QStringLiteral("CLSID\\") + clsid + QStringLiteral("\\InprocServer32"));
    // Only an absolute path: a bare name would be looked up along the
    // library search path and could load something else.
    if (path.isEmpty()) return ComPtr<>();
    if (!QDir::isAbsolutePath(path)) {
        reportOnce(clsid, QStringLiteral("its library %1 is not an absolute path").arg(path));
        return ComPtr<>();
    }
    void* handle = library(path);
    if (!handle) return ComPtr<>();
    auto create = reinterpret_cast<entry::CreateObject>(::dlsym(handle, entry::kCreateObject));
    if (!create) {
        reportOnce(path, QStringLiteral("has no ") + QLatin1String(entry::kCreateObject));
        return ComPtr<>();
    }
    // Upper case gives the library one spelling to compare, however the caller wrote the
    // identifier. The array must stay alive during the call, since create receives a pointer into
    // it.
    const QByteArray id = clsid.toUpper().toLatin1();
    // The entry gets the address of m_services, not a copy, so that address is good only while
    // this runtime exists.
    ComPtr<> object(create(id.constData(), &m_services));
    if (!object) reportOnce(clsid, QStringLiteral("%1 does not make this class").arg(path));
    return object;
}

} // namespace pandrel
