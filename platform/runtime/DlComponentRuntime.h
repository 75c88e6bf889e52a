#pragma once

#include "platform/ComponentRuntime.h"
#include "platform/Services.h"

#include <QHash>

namespace pandrel {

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

    IRegistry& m_registry;
    Services m_services;
    QHash<QString, void*> m_libraries;
};

} // namespace pandrel
