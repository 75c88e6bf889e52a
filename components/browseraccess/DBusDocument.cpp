/*
 * Reads and fills one page by bus calls that name the window and, except for Write, the document
 * token given at construction. Lookups of a single value or element use the short wait, while
 * whole-page work uses the long one. Bulk calls pack their data into parallel lists or compact
 * JSON and unpack the answer here. A failed call comes back as nullopt, null or false, never as an
 * empty result.
 */
#include "components/browseraccess/DBusDocument.h"

#include "browserproxy.h"
#include "components/browseraccess/BrowserBus.h"
#include "components/browseraccess/DBusElement.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace pandrel {

DBusDocument::DBusDocument(std::shared_ptr<BrowserBus> bus, uint window, QString token)
    : m_bus(std::move(bus)), m_window(window), m_token(std::move(token))
{
}

std::optional<QString> DBusDocument::typeName()
{
    auto reply = m_bus->proxy().DocumentType(m_window, m_token);
    if (BrowserBus::failed(reply, "DocumentType")) return std::nullopt;
    return reply.value();
}

std::optional<int> DBusDocument::allLength()
{
    auto reply = m_bus->proxy().AllLength(m_window, m_token);
    if (BrowserBus::failed(reply, "AllLength")) return std::nullopt;
    return reply.value();
}

// Shared by allItem and activeElement: waits for the pending reply, then builds the element from
// the index in it together with this document's window and token.
std::unique_ptr<IElement> DBusDocument::element(QDBusPendingReply<int> reply, const char* method)
{
    if (BrowserBus::failed(reply, method)) return nullptr;
    return std::make_unique<DBusElement>(m_bus, m_window, m_token, reply.value());
}

std::unique_ptr<IElement> DBusDocument::allItem(int index)
{
    return element(m_bus->proxy().AllItem(m_window, m_token, index), "AllItem");
}

std::unique_ptr<IElement> DBusDocument::activeElement()
{
    return element(m_bus->proxy().ActiveElement(m_window, m_token), "ActiveElement");
}

bool DBusDocument::write(const QString& html)
{
    // Write names only the window, so the token held here plays no part, unlike in the other
    // calls.
    auto reply = m_bus->proxy(BrowserBus::Wait::Long).Write(m_window, html);
    return !BrowserBus::failed(reply, "Write");
}

std::optional<std::vector<ElementInfo>> DBusDocument::allInfo()
{
    auto reply = m_bus->proxy(BrowserBus::Wait::Long).AllInfo(m_window, m_token);
    if (BrowserBus::failed(reply, "AllInfo")) return std::nullopt;
    const QStringList tags = reply.argumentAt<0>();
    const QStringList names = reply.argumentAt<1>();
    const QStringList types = reply.argumentAt<2>();
    const QList<bool> shown = reply.argumentAt<3>();
    // The four lists are read by one index, so unequal lengths reject the whole answer: with 5
    // tags and 4 names, i = 4 would run past the end of names.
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
    auto reply = m_bus->proxy(BrowserBus::Wait::Long).InnerTexts(m_window, m_token, list);
    if (BrowserBus::failed(reply, "InnerTexts")) return std::nullopt;
    const QStringList texts = reply.argumentAt<0>();
    const QList<bool> present = reply.argumentAt<1>();
    // One answer per requested index is required, because results are matched to their indexes by
    // position alone.
    if (texts.size() != qsizetype(indexes.size()) || present.size() != texts.size())
        return std::nullopt;
    std::vector<std::optional<QString>> result;
    result.reserve(texts.size());
    // The flag separates a missing text from an empty one: an empty string with true stays an
    // empty string, with false it becomes nullopt.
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
    auto reply = m_bus->proxy(BrowserBus::Wait::Long).SetValues(m_window, m_token, indexes, texts);
    // The value is read only after failed() has ruled out an error; a false sent by the server
    // also counts as failure.
    return !BrowserBus::failed(reply, "SetValues") && reply.value();
}

std::optional<std::vector<std::pair<int, int>>>
DBusDocument::fillClassic(const ClassicRequest& request)
{
    // Each caption list stays an array of its own, even an empty one, so its position still
    // matches its place in the request.
    QJsonArray captions;
    for (const std::vector<QString>& words : request.captions) {
        QJsonArray list;
        for (const QString& w : words)
            list.append(w);
        captions.append(list);
    }
    const auto strings = [](const std::vector<QString>& v) {
        QJsonArray a;
        for (const QString& s : v)
            a.append(s);
        return a;
    };
    const QJsonObject o{{QStringLiteral("names"), strings(request.names)},
                        {QStringLiteral("learned"), strings(request.learned)},
                        {QStringLiteral("captions"), captions},
                        {QStringLiteral("values"), strings(request.values)}};
    auto reply =
        m_bus->proxy(BrowserBus::Wait::Long)
            .FillClassic(m_window, m_token,
                         QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)));
    if (BrowserBus::failed(reply, "FillClassic")) return std::nullopt;
    const QJsonDocument answer = QJsonDocument::fromJson(reply.value().toUtf8());
    // An empty array is a valid answer and gives an empty vector; text that is not a JSON array
    // gives nullopt.
    if (!answer.isArray()) return std::nullopt;
    std::vector<std::pair<int, int>> out;
    for (const QJsonValue& v : answer.array()) {
        const QJsonArray pair = v.toArray();
        // Missing or non-numeric parts take defaults: [4,2] gives (4, 2), [4] gives (4, 0) and an
        // entry that is no array gives (-1, 0).
        out.emplace_back(pair.at(0).toInt(-1), pair.at(1).toInt());
    }
    return out;
}

std::optional<std::vector<BoxField>> DBusDocument::recognize(const RecognizeRequest& request)
{
    QJsonArray classic;
    for (const auto& [index, field] : request.classic)
        classic.append(QJsonArray{index, field});
    QJsonArray learned;
    for (const QString& list : request.learned)
        learned.append(list);
    // JSON object keys are strings, so field 12 is sent under the key "12"; a field listed twice
    // would keep its last caption.
    QJsonObject labels;
    for (const auto& [field, caption] : request.labels)
        labels.insert(QString::number(field), caption);
    QJsonArray fields;
    for (int f : request.fields)
        fields.append(f);
    const QJsonObject o{{QStringLiteral("classic"), classic},
                        {QStringLiteral("learned"), learned},
                        {QStringLiteral("labels"), labels},
                        {QStringLiteral("fields"), fields},
                        {QStringLiteral("frames"), true}};
    auto reply = m_bus->proxy(BrowserBus::Wait::Long)
                     .Recognize(m_window, m_token,
                                QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)));
    if (BrowserBus::failed(reply, "Recognize")) return std::nullopt;
    const QJsonDocument answer = QJsonDocument::fromJson(reply.value().toUtf8());
    if (!answer.isArray()) return std::nullopt;
    std::vector<BoxField> out;
    for (const QJsonValue& v : answer.array()) {
        const QJsonArray pair = v.toArray();
        const QString box = pair.at(0).toString();
        const QString field = pair.at(1).toString();
        if (box.isEmpty()) continue;
        // The parts of the person's name come from its field.
        if (field == QLatin1String("given") || field == QLatin1String("family")) {
            // Both parts carry the same field number and are told apart by the third member, which
            // stays empty for the numbered fields below.
            out.push_back({box, 10, field});
            continue;
        }
        bool ok = false;
        // The field must arrive as a string: ["b7","12"] gives field 12, while a bare number 12
        // reads as an empty string and is skipped, as is other text that is no number.
        const int k = field.toInt(&ok);
        if (ok) out.push_back({box, k, QString()});
    }
    return out;
}

bool DBusDocument::setBoxValues(const std::vector<std::pair<QString, QString>>& values)
{
    QStringList boxes;
    QStringList texts;
    for (const auto& [box, text] : values) {
        boxes.append(box);
        texts.append(text);
    }
    auto reply = m_bus->proxy(BrowserBus::Wait::Long).SetBoxValues(m_window, m_token, boxes, texts);
    return !BrowserBus::failed(reply, "SetBoxValues") && reply.value();
}

std::optional<FocusedBox> DBusDocument::focusedBox()
{
    auto reply = m_bus->proxy().FocusedBox(m_window, m_token);
    if (BrowserBus::failed(reply, "FocusedBox")) return std::nullopt;
    const QJsonObject o = QJsonDocument::fromJson(reply.value().toUtf8()).object();
    const QString box = o.value(QStringLiteral("box")).toString();
    // Covers an answer that is not JSON too, since it parses to an empty object; the other members
    // are simply empty when absent.
    if (box.isEmpty()) return std::nullopt;
    return FocusedBox{
        box, o.value(QStringLiteral("tag")).toString(), o.value(QStringLiteral("type")).toString(),
        o.value(QStringLiteral("name")).toString(), o.value(QStringLiteral("id")).toString()};
}

bool DBusDocument::clearFilled()
{
    auto reply = m_bus->proxy(BrowserBus::Wait::Long).ClearFilled(m_window, m_token);
    // True means the call was answered without an error; the content of the reply is not looked
    // at.
    return !BrowserBus::failed(reply, "ClearFilled");
}

} // namespace pandrel
