#pragma once

#include <QString>
#include <QVariant>

namespace pandrel {

// The host's property bag: named values a control stores and restores.
class IPropertyBag {
public:
    virtual ~IPropertyBag() = default;
    // The stored value, or defaultValue when the name is missing.
    virtual QVariant ReadProperty(const QString& name, const QVariant& defaultValue) const = 0;
    // Stores the value; a value equal to its default is not stored.
    virtual void WriteProperty(const QString& name, const QVariant& value,
                               const QVariant& defaultValue) = 0;
};

} // namespace pandrel
