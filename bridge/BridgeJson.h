#pragma once

#include <QJsonArray>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

namespace pandrel {

// The browser interface's argument types as the extension's JSON and back:
// numbers for u and i, strings, booleans, arrays of them. An answer that does
// not fit the type the interface defines is refused, never guessed at.
class BridgeJson final {
public:
    static QJsonValue from(uint value) { return QJsonValue(qint64(value)); }
    static QJsonValue from(int value) { return QJsonValue(value); }
    static QJsonValue from(bool value) { return QJsonValue(value); }
    static QJsonValue from(const QString& value) { return QJsonValue(value); }
    static QJsonValue from(const QStringList& value);
    static QJsonValue from(const QList<int>& value);

    // A call's arguments, in order.
    template <typename... T> static QJsonArray args(const T&... values)
    {
        return QJsonArray{from(values)...};
    }

    // The value as T; nullopt when it is not one.
    template <typename T> static std::optional<T> to(const QJsonValue& value);

    // The same by D-Bus signature (u, i, b, s, as, ai, ab: what the browser
    // interface uses), for a call passed on by its definition. An argument
    // of a bus call as JSON; nullopt for a signature outside that set.
    static std::optional<QJsonValue> fromDBus(const QVariant& value, const QString& signature);
    // An answer's value as an argument of the reply; nullopt when it does
    // not fit the signature.
    static std::optional<QVariant> toDBus(const QJsonValue& value, const QString& signature);
};

template <> std::optional<uint> BridgeJson::to<uint>(const QJsonValue& value);
template <> std::optional<int> BridgeJson::to<int>(const QJsonValue& value);
template <> std::optional<bool> BridgeJson::to<bool>(const QJsonValue& value);
template <> std::optional<QString> BridgeJson::to<QString>(const QJsonValue& value);
template <> std::optional<QStringList> BridgeJson::to<QStringList>(const QJsonValue& value);
template <> std::optional<QList<int>> BridgeJson::to<QList<int>>(const QJsonValue& value);
template <> std::optional<QList<bool>> BridgeJson::to<QList<bool>>(const QJsonValue& value);

} // namespace pandrel
