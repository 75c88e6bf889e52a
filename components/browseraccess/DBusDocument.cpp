#include "components/browseraccess/DBusDocument.h"

#include "components/browseraccess/BrowserBus.h"
#include "components/browseraccess/DBusElement.h"

#include <QDBusArgument>
#include <QDBusMetaType>

namespace pandrel {

DBusDocument::DBusDocument(std::shared_ptr<BrowserBus> bus, uint window, QString token)
    : m_bus(std::move(bus)), m_window(window), m_token(std::move(token))
{
}

std::optional<QString> DBusDocument::typeName()
{
    const QDBusMessage reply = m_bus->call(QStringLiteral("DocumentType"), {m_window, m_token});
    if (BrowserBus::failed(reply)) return std::nullopt;
    return reply.arguments().value(0).toString();
}

std::optional<int> DBusDocument::allLength()
{
    const QDBusMessage reply = m_bus->call(QStringLiteral("AllLength"), {m_window, m_token});
    if (BrowserBus::failed(reply)) return std::nullopt;
    return reply.arguments().value(0).toInt();
}

std::unique_ptr<IElement> DBusDocument::element(const QDBusMessage& reply)
{
    if (BrowserBus::failed(reply) || reply.arguments().isEmpty()) return nullptr;
    return std::make_unique<DBusElement>(m_bus, m_window, m_token,
                                         reply.arguments().constFirst().toInt());
}

std::unique_ptr<IElement> DBusDocument::allItem(int index)
{
    return element(m_bus->call(QStringLiteral("AllItem"), {m_window, m_token, index}));
}

std::unique_ptr<IElement> DBusDocument::activeElement()
{
    return element(m_bus->call(QStringLiteral("ActiveElement"), {m_window, m_token}));
}

bool DBusDocument::write(const QString& html)
{
    const QDBusMessage reply =
        m_bus->call(QStringLiteral("Write"), {m_window, html}, BrowserBus::Wait::Long);
    return !BrowserBus::failed(reply);
}

std::optional<std::vector<ElementInfo>> DBusDocument::allInfo()
{
    const QDBusMessage reply =
        m_bus->call(QStringLiteral("AllInfo"), {m_window, m_token}, BrowserBus::Wait::Long);
    if (BrowserBus::failed(reply) || reply.arguments().size() != 4) return std::nullopt;
    const QStringList tags = reply.arguments().at(0).toStringList();
    const QStringList names = reply.arguments().at(1).toStringList();
    const QStringList types = reply.arguments().at(2).toStringList();
    const QList<bool> shown = qdbus_cast<QList<bool>>(reply.arguments().at(3));
    if (names.size() != tags.size() || types.size() != tags.size() || shown.size() != tags.size())
        return std::nullopt;
    std::vector<ElementInfo> info;
    info.reserve(tags.size());
    for (qsizetype i = 0; i < tags.size(); ++i)
        info.push_back({tags.at(i), names.at(i), types.at(i), shown.at(i)});
    return info;
}

std::optional<std::vector<std::optional<QString>>>
DBusDocument::innerTexts(const std::vector<int>& indexes)
{
    const QList<int> list(indexes.begin(), indexes.end());
    const QDBusMessage reply =
        m_bus->call(QStringLiteral("InnerTexts"), {m_window, m_token, QVariant::fromValue(list)},
                    BrowserBus::Wait::Long);
    if (BrowserBus::failed(reply) || reply.arguments().size() != 2) return std::nullopt;
    const QStringList texts = reply.arguments().at(0).toStringList();
    const QList<bool> present = qdbus_cast<QList<bool>>(reply.arguments().at(1));
    if (texts.size() != qsizetype(indexes.size()) || present.size() != texts.size())
        return std::nullopt;
    std::vector<std::optional<QString>> result;
    result.reserve(texts.size());
    for (qsizetype i = 0; i < texts.size(); ++i)
        result.push_back(present.at(i) ? std::optional<QString>(texts.at(i)) : std::nullopt);
    return result;
}

bool DBusDocument::setValues(const std::vector<std::pair<int, QString>>& values)
{
    QList<int> indexes;
    QStringList texts;
    indexes.reserve(values.size());
    texts.reserve(values.size());
    for (const auto& [index, text] : values) {
        indexes.append(index);
        texts.append(text);
    }
    const QDBusMessage reply = m_bus->call(QStringLiteral("SetValues"),
                                           {m_window, m_token, QVariant::fromValue(indexes), texts},
                                           BrowserBus::Wait::Long);
    return !BrowserBus::failed(reply) && reply.arguments().value(0).toBool();
}

} // namespace pandrel
