#include "bridge/InterfaceDefinition.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QJsonArray>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace pandrel {

InterfaceDefinition InterfaceDefinition::fromXml(const QByteArray& xml, const QString& name)
{
    InterfaceDefinition def;
    QXmlStreamReader r(xml);
    QXmlStreamWriter w(&def.m_xml);
    bool inside = false;
    Method* current = nullptr;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            if (r.name() == QLatin1String("interface") &&
                r.attributes().value(QLatin1String("name")) == name)
                inside = true;
            if (!inside) continue;
            w.writeStartElement(r.name().toString());
            w.writeAttributes(r.attributes());
            if (r.name() == QLatin1String("method")) {
                const QString m = r.attributes().value(QLatin1String("name")).toString();
                current = &def.m_methods[m];
                current->name = m;
            } else if (r.name() == QLatin1String("arg") && current) {
                const QString type = r.attributes().value(QLatin1String("type")).toString();
                (r.attributes().value(QLatin1String("direction")) == QLatin1String("out")
                     ? current->out
                     : current->in)
                    .append(type);
            }
        } else if (r.isEndElement() && inside) {
            w.writeEndElement();
            if (r.name() == QLatin1String("method")) current = nullptr;
            if (r.name() == QLatin1String("interface")) inside = false;
        }
    }
    if (r.hasError()) return {};
    return def;
}

const InterfaceDefinition::Method* InterfaceDefinition::method(const QString& name) const
{
    const auto it = m_methods.constFind(name);
    return it == m_methods.cend() ? nullptr : &it.value();
}

namespace {

template <class T> std::optional<QList<T>> listOf(const QVariant& v)
{
    if (v.metaType() == QMetaType::fromType<QDBusArgument>())
        return qdbus_cast<QList<T>>(v.value<QDBusArgument>());
    if (v.canConvert<QList<T>>()) return v.value<QList<T>>();
    return std::nullopt;
}

} // namespace

std::optional<QJsonValue> InterfaceDefinition::toJson(const QVariant& a, const QString& type)
{
    const int id = a.metaType().id();
    if (type == QLatin1String("u") && id == QMetaType::UInt) return QJsonValue(qint64(a.toUInt()));
    if (type == QLatin1String("i") && id == QMetaType::Int) return QJsonValue(a.toInt());
    if (type == QLatin1String("s") && id == QMetaType::QString) return QJsonValue(a.toString());
    if (type == QLatin1String("b") && id == QMetaType::Bool) return QJsonValue(a.toBool());
    if (type == QLatin1String("as")) {
        if (id != QMetaType::QStringList) return std::nullopt;
        return QJsonValue(QJsonArray::fromStringList(a.toStringList()));
    }
    if (type == QLatin1String("ai")) {
        const auto list = listOf<int>(a);
        if (!list) return std::nullopt;
        QJsonArray out;
        for (int v : *list)
            out.append(v);
        return QJsonValue(out);
    }
    return std::nullopt;
}

std::optional<QVariant> InterfaceDefinition::fromJson(const QJsonValue& v, const QString& type)
{
    if (type == QLatin1String("u")) {
        const double d = v.toDouble(-1);
        if (!v.isDouble() || d < 0 || d > 4294967295.0) return std::nullopt;
        return QVariant::fromValue(uint(d));
    }
    if (type == QLatin1String("i")) {
        if (!v.isDouble()) return std::nullopt;
        return QVariant::fromValue(v.toInt());
    }
    if (type == QLatin1String("s")) {
        if (!v.isString()) return std::nullopt;
        return QVariant(v.toString());
    }
    if (type == QLatin1String("b")) {
        if (!v.isBool()) return std::nullopt;
        return QVariant(v.toBool());
    }
    if (!v.isArray()) return std::nullopt;
    const QJsonArray a = v.toArray();
    if (type == QLatin1String("as")) {
        QStringList out;
        out.reserve(a.size());
        for (const QJsonValue& s : a) {
            if (!s.isString()) return std::nullopt;
            out.append(s.toString());
        }
        return QVariant(out);
    }
    if (type == QLatin1String("ai")) {
        QList<int> out;
        out.reserve(a.size());
        for (const QJsonValue& s : a) {
            if (!s.isDouble()) return std::nullopt;
            out.append(s.toInt());
        }
        return QVariant::fromValue(out);
    }
    if (type == QLatin1String("ab")) {
        QList<bool> out;
        out.reserve(a.size());
        for (const QJsonValue& s : a) {
            if (!s.isBool()) return std::nullopt;
            out.append(s.toBool());
        }
        return QVariant::fromValue(out);
    }
    return std::nullopt;
}

} // namespace pandrel
