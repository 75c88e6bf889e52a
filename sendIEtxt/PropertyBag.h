#pragma once

#include "sendIEtxt/IPropertyBag.h"

#include <QByteArray>
#include <QStringList>
#include <QVariantMap>

namespace pandrel {

// A property bag held in memory, with a byte form for keeping it in a file.
class PropertyBag final : public IPropertyBag {
public:
    QVariant ReadProperty(const QString& name, const QVariant& defaultValue) const override;
    void WriteProperty(const QString& name, const QVariant& value,
                       const QVariant& defaultValue) override;

    bool contains(const QString& name) const;
    void remove(const QString& name);
    // Names in the order they were written.
    QStringList names() const { return m_order; }

    QByteArray save() const;
    // False (and the bag left empty) when the bytes are not a saved bag.
    bool load(const QByteArray& bytes);

private:
    QVariantMap m_values;
    QStringList m_order;
};

} // namespace pandrel
