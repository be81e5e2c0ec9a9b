#include "ObjectJson.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace qmad::history {

namespace {

bool isInteger(const QVariant& value) {
    switch (value.typeId()) {
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::ULongLong:
        case QMetaType::Short:
            return true;
        default:
            return false;
    }
}

// RapidJSON and Qt escape control characters in different letter cases, and a lone
// surrogate would not survive the UTF-8 conversion: such a text is written by Qt.
bool sameInBothWriters(QStringView text) {
    for (const QChar c : text)
        if (c.unicode() < 0x20 || c.isSurrogate())
            return false;
    return true;
}

QString qtJson(const QVector<JsonMember>& members) {
    QJsonObject object;
    for (const JsonMember& member : members) {
        if (member.value.isNull())
            object.insert(member.name, QJsonValue::Null);
        else if (isInteger(member.value))
            object.insert(member.name, QJsonValue(member.value.toLongLong()));
        else
            object.insert(member.name, member.value.toString());
    }
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

}  // namespace

QString compactJsonObject(QVector<JsonMember> members) {
    // QJsonObject keeps its names sorted, the last of equal names winning.
    std::stable_sort(members.begin(), members.end(),
                     [](const JsonMember& a, const JsonMember& b) { return a.name < b.name; });
    for (qsizetype i = members.size() - 1; i > 0; --i)
        if (members[i - 1].name == members[i].name)
            members.remove(i - 1);
    QVector<QString> texts(members.size());
    for (qsizetype i = 0; i < members.size(); ++i) {
        const QVariant& value = members[i].value;
        if (!value.isNull() && !isInteger(value))
            texts[i] = value.toString();
        if (!sameInBothWriters(members[i].name) || !sameInBothWriters(texts[i]))
            return qtJson(members);
    }
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    for (qsizetype i = 0; i < members.size(); ++i) {
        const QByteArray name = members[i].name.toUtf8();
        writer.Key(name.constData(), rapidjson::SizeType(name.size()));
        const QVariant& value = members[i].value;
        if (value.isNull()) {
            writer.Null();
        } else if (isInteger(value)) {
            writer.Int64(value.toLongLong());
        } else {
            const QByteArray text = texts[i].toUtf8();
            writer.String(text.constData(), rapidjson::SizeType(text.size()));
        }
    }
    writer.EndObject();
    return QString::fromUtf8(buffer.GetString(), qsizetype(buffer.GetSize()));
}

}  // namespace qmad::history
