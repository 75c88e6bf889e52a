#pragma once

#include "platform/ComponentRuntime.h"
#include "platform/Services.h"

#include <QHash>
#include <QLoggingCategory>
#include <QSet>

namespace pandrel {

Q_DECLARE_LOGGING_CATEGORY(lcRuntime)

class IRegistry;

// Creates component objects from the libraries HKEY_CLASSES_ROOT names.
// Libraries stay loaded for the life of the process, since objects and the
// code they point into may outlive any one call.
class DlComponentRuntime final : public IComponentRuntime {
public:
    explicit DlComponentRuntime(IRegistry& registry);
    ~DlComponentRuntime() override;

    // The services handed to every object created from now on.
    void setServices(const Services& services);

    ComPtr<> createByProgId(const QString& progId) override;
    ComPtr<> createByClsid(const QString& clsid) override;
    QString clsidForProgId(const QString& progId) override;
    bool isControlClass(const QString& clsid) override;

private:
    QString defaultText(const QString& path);
    void* library(const QString& path);
    // Says why a class cannot be made, once for each class and reason.
    void reportOnce(const QString& what, const QString& message);

    IRegistry& m_registry;
    Services m_services;
    QHash<QString, void*> m_libraries;
    QSet<QString> m_reported;
};

} // namespace pandrel
