/*
 * Checks and converts values between the extension's JSON and the C++ types behind the browser
 * interface's D-Bus signatures. The to<T> specialisations are strict and give nullopt on a
 * mismatch; toDBus picks one of them by signature and wraps its result in a QVariant. The other
 * direction is looser: fromDBus leans on QVariant's own conversions, so its caller must have
 * compared the call's signature with the definition first.
 */
#include "bridge/BridgeJson.h"

#include <QDBusArgument>
#include <QDBusMetaType>

#include <cmath>
#include <limits>

namespace pandrel {
namespace {

// A JSON number that is a whole number within [low, high].
std::optional<double> whole(const QJsonValue& value, double low, double high)
{
    if (!value.isDouble()) return std::nullopt;
    const double d = value.toDouble();
    // JSON numbers are doubles, so the fraction test tells integers apart: 3.0 passes, 3.5 is
    // refused. Callers cast the result straight to a 32-bit type, which is undefined outside that
    // type's range, so the bounds must be tested here.
    if (d < low || d > high || d != std::floor(d)) return std::nullopt;
    return d;
}

template <typename T> std::optional<QList<T>> listOf(const QJsonValue& value)
{
    if (!value.isArray()) return std::nullopt;
    const QJsonArray array = value.toArray();
    QList<T> out;
    out.reserve(array.size());
    for (const QJsonValue& item : array) {
        const std::optional<T> v = BridgeJson::to<T>(item);
        // One item of the wrong type refuses the whole list, so positions never shift. An empty
        // array is a valid, empty list.
        if (!v) return std::nullopt;
        out.append(*v);
    }
    return out;
}

} // namespace

QJsonValue BridgeJson::from(const QStringList& value)
{
    return QJsonArray::fromStringList(value);
}

QJsonValue BridgeJson::from(const QList<int>& value)
{
    QJsonArray out;
    for (int v : value)
        out.append(v);
    return out;
}

template <> std::optional<uint> BridgeJson::to<uint>(const QJsonValue& value)
{
    // 4294967295 is accepted; -1 and 4294967296 give nullopt instead of wrapping round.
    const auto d = whole(value, 0, std::numeric_limits<uint>::max());
    return d ? std::optional<uint>(uint(*d)) : std::nullopt;
}

template <> std::optional<int> BridgeJson::to<int>(const QJsonValue& value)
{
    const auto d = whole(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    return d ? std::optional<int>(int(*d)) : std::nullopt;
}

template <> std::optional<bool> BridgeJson::to<bool>(const QJsonValue& value)
{
    return value.isBool() ? std::optional<bool>(value.toBool()) : std::nullopt;
}

template <> std::optional<QString> BridgeJson::to<QString>(const QJsonValue& value)
{
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

template <> std::optional<QStringList> BridgeJson::to<QStringList>(const QJsonValue& value)
{
    return listOf<QString>(value);
}

template <> std::optional<QList<int>> BridgeJson::to<QList<int>>(const QJsonValue& value)
{
    return listOf<int>(value);
}

template <> std::optional<QList<bool>> BridgeJson::to<QList<bool>>(const QJsonValue& value)
{
    return listOf<bool>(value);
}

namespace {

// An array argument arrives as QDBusArgument from the bus, as the list itself
// from a direct call.
template <typename T> QList<T> listArgument(const QVariant& value)
{
    if (value.metaType() == QMetaType::fromType<QDBusArgument>())
        return qdbus_cast<QList<T>>(value);
    return value.value<QList<T>>();
}

template <typename T> std::optional<QVariant> variantOf(const QJsonValue& value)
{
    const std::optional<T> v = BridgeJson::to<T>(value);
    // fromValue keeps the exact type T in the variant, and QtDBus derives the wire type from it: a
    // uint goes out as u, an int as i.
    return v ? std::optional<QVariant>(QVariant::fromValue(*v)) : std::nullopt;
}

} // namespace

std::optional<QJsonValue> BridgeJson::fromDBus(const QVariant& value, const QString& signature)
{
    // A variant of another type is not reported here: toUInt and its like then return their
    // default, such as 0. Only an unlisted signature gives nullopt.
    if (signature == QLatin1String("u")) return from(value.toUInt());
    if (signature == QLatin1String("i")) return from(value.toInt());
    if (signature == QLatin1String("b")) return from(value.toBool());
    if (signature == QLatin1String("s")) return from(value.toString());
    if (signature == QLatin1String("as")) return from(value.toStringList());
    if (signature == QLatin1String("ai")) return from(listArgument<int>(value));
    if (signature == QLatin1String("ab")) {
        // There is no from() for a list of booleans, so the array is built in place.
        QJsonArray out;
        for (bool b : listArgument<bool>(value))
            out.append(b);
        return QJsonValue(out);
    }
    return std::nullopt;
}

std::optional<QVariant> BridgeJson::toDBus(const QJsonValue& value, const QString& signature)
{
    if (signature == QLatin1String("u")) return variantOf<uint>(value);
    if (signature == QLatin1String("i")) return variantOf<int>(value);
    if (signature == QLatin1String("b")) return variantOf<bool>(value);
    if (signature == QLatin1String("s")) return variantOf<QString>(value);
    if (signature == QLatin1String("as")) return variantOf<QStringList>(value);
    if (signature == QLatin1String("ai")) return variantOf<QList<int>>(value);
    if (signature == QLatin1String("ab")) return variantOf<QList<bool>>(value);
    return std::nullopt;
}

} // namespace pandrel
