/*
 * Keeps named values in a map beside a list of their write order, and turns both into bytes and
 * back. Each change touches both containers, so they hold the same names. What save writes, load
 * reads in the same sequence: magic, count, then name and value pairs.
 */
#include "sendIEtxt/PropertyBag.h"

#include <QDataStream>
#include <QIODevice>

namespace pandrel {

namespace {
constexpr quint32 kMagic = 0x50424731; // "PBG1"
}

QVariant PropertyBag::ReadProperty(const QString& name, const QVariant& defaultValue) const
{
    auto it = m_values.constFind(name);
    return it == m_values.constEnd() ? defaultValue : it.value();
}

void PropertyBag::WriteProperty(const QString& name, const QVariant& value,
                                const QVariant& defaultValue)
{
    // Removing first moves a rewritten name to the end and lets a default value erase an older
    // stored one.
    remove(name);
    if (value == defaultValue) return;
    m_values.insert(name, value);
    m_order << name;
}

bool PropertyBag::contains(const QString& name) const
{
    return m_values.contains(name);
}

void PropertyBag::remove(const QString& name)
{
    m_values.remove(name);
    m_order.removeAll(name);
}

QByteArray PropertyBag::save() const
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << kMagic << quint32(m_order.size());
    for (const QString& name : m_order)
        out << name << m_values.value(name);
    return bytes;
}

bool PropertyBag::load(const QByteArray& bytes)
{
    m_values.clear();
    m_order.clear();
    QDataStream in(bytes);
    quint32 magic = 0;
    quint32 count = 0;
    in >> magic >> count;
    if (in.status() != QDataStream::Ok || magic != kMagic) return false;
    // Entries gather in locals, so input cut off after two of three entries leaves the bag empty,
    // not partly filled.
    QVariantMap values;
    QStringList order;
    for (quint32 i = 0; i < count; ++i) {
        QString name;
        QVariant value;
        in >> name >> value;
        if (in.status() != QDataStream::Ok) return false;
        values.insert(name, value);
        // A repeated name keeps its last value and last place.
        order.removeAll(name);
        order << name;
    }
    m_values = values;
    m_order = order;
    return true;
}

} // namespace pandrel
