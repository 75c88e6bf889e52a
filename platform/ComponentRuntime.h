#pragma once

#include "platform/Component.h"

#include <QString>

class QWidget;

namespace pandrel {

class IRegistry;

// What a registered class records under HKEY_CLASSES_ROOT.
struct ClassRegistration {
    QString clsid;  // {...} registry text form
    QString progId; // Library.Class
    QString description;
    bool isControl = false; // may be hosted in a page as a control
};

// Writes HKCR\<ProgID>\Clsid, HKCR\CLSID\{..}\InprocServer32 (the library path),
// HKCR\CLSID\{..}\ProgID and, for controls, HKCR\CLSID\{..}\Control.
int registerClass(const RegistrationContext& context, const ClassRegistration& cls);
int unregisterClass(const RegistrationContext& context, const ClassRegistration& cls);

// An object that shows as a native widget (hosted controls).
inline constexpr const char* IID_IControl = "pandrel.IControl";
class IControl {
public:
    virtual ~IControl() = default;
    // The control's widget, created once, owned by parent.
    virtual QWidget* widget(QWidget* parent) = 0;
};

class IComponentRuntime {
public:
    virtual ~IComponentRuntime() = default;
    // A new object, or null when the class, its library or its entry is missing.
    virtual ComPtr<> createByProgId(const QString& progId) = 0;
    virtual ComPtr<> createByClsid(const QString& clsid) = 0;
    // The class identifier registered for a ProgID, or empty.
    virtual QString clsidForProgId(const QString& progId) = 0;
    virtual bool isControlClass(const QString& clsid) = 0;
};

} // namespace pandrel
