/*
 * Writes a compact JSON object from name/value members so that the text matches what QJsonDocument
 * gives for the same QJsonObject. compactJsonObject first gets from writingOrder the member
 * indices to write: sorted by name, with only the last of equal names kept, and cached per thread
 * for as long as consecutive calls bring the same names. It turns each non-null, non-integer value
 * into text. If any name or text holds a control character or a surrogate, the whole object goes
 * to qtJson instead. Otherwise RapidJSON writes it through per-thread buffers that are reused from
 * call to call.
 */
#include "ObjectJson.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QVarLengthArray>
#include <algorithm>
#include <numeric>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "Utf8Buffer.h"

namespace qmad::history {

namespace {

// Only these five metatypes become JSON numbers; every other non-null type, a double or a bool
// included, takes the string path through toString.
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
    // For example, a tab (0x09) or an unpaired 0xD800 sends the whole object to qtJson, while
    // letters such as 'ö' keep the fast path.
    for (const QChar c : text)
        if (c.unicode() < 0x20 || c.isSurrogate())
            return false;
    return true;
}

// The members to write, in the order QJsonObject keeps them: names sorted, the last of equal
// names winning. Rows of one table come one after another with the same names: the order
// made for the last names serves again.
const QVarLengthArray<qsizetype, 32>& writingOrder(const QVector<JsonMember>& members) {
    // Per-thread storage: the returned reference points here and holds only until the next call on
    // the same thread.
    thread_local QVarLengthArray<QString, 32> lastNames;
    thread_local QVarLengthArray<qsizetype, 32> written;
    // Names are matched exactly, letter case included, and position by position, so the same names
    // in a new order build a fresh order.
    bool same = lastNames.size() == members.size();
    for (qsizetype i = 0; same && i < members.size(); ++i)
        same = lastNames[i] == members[i].name;
    if (same)
        return written;
    QVarLengthArray<qsizetype, 32> order(members.size());
    std::iota(order.begin(), order.end(), 0);
    // Ties are broken by index, so equal names keep their input order and the last one of a run is
    // the last occurrence. For example, names B, A, B sort to indices 1, 0, 2.
    std::sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
        const int byName = members[a].name.compare(members[b].name);
        return byName != 0 ? byName < 0 : a < b;
    });
    // Only the last index of each run of equal names is kept, as QJsonObject::insert replaces an
    // earlier value. In the B, A, B example this leaves 1 and 2: A, then the second B.
    written.clear();
    for (qsizetype i = 0; i < order.size(); ++i)
        if (i + 1 == order.size() || members[order[i]].name != members[order[i + 1]].name)
            written.append(order[i]);
    // The names are stored only after `written` is built, so a later call with the same names
    // returns this order.
    lastNames.resize(members.size());
    for (qsizetype i = 0; i < members.size(); ++i)
        lastNames[i] = members[i].name;
    return written;
}

// The fallback needs no sorting of its own: QJsonObject keeps its keys sorted, and a later insert
// of a name replaces the earlier value.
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

QString compactJsonObject(const QVector<JsonMember>& members) {
    // This reference points into writingOrder's per-thread cache and must not outlive another call
    // to it on this thread.
    const QVarLengthArray<qsizetype, 32>& written = writingOrder(members);
    // Texts are indexed by member position. Null and integer members keep an empty text, so for
    // them the check below tests only the name.
    QVarLengthArray<QString, 32> texts(members.size());
    for (const qsizetype i : written) {
        const QVariant& value = members[i].value;
        if (!value.isNull() && !isInteger(value))
            texts[i] = value.toString();
        // One member that Qt would escape differently is enough to hand the whole object to Qt, so
        // both writers never mix in one text.
        if (!sameInBothWriters(members[i].name) || !sameInBothWriters(texts[i]))
            return qtJson(members);
    }
    // These are reused for every history row of a Save on this thread, which avoids allocating
    // them again for each row.
    thread_local rapidjson::StringBuffer buffer;
    thread_local QByteArray utf8;
    // Clear is required because the buffer still holds the previous object's text.
    buffer.Clear();
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    for (const qsizetype i : written) {
        db::setUtf8(utf8, members[i].name);
        // The key is passed with an explicit length taken from the byte array, so no terminating
        // zero is relied upon.
        writer.Key(utf8.constData(), rapidjson::SizeType(utf8.size()));
        const QVariant& value = members[i].value;
        if (value.isNull()) {
            writer.Null();
        } else if (isInteger(value)) {
            writer.Int64(value.toLongLong());
        } else {
            db::setUtf8(utf8, texts[i]);
            writer.String(utf8.constData(), rapidjson::SizeType(utf8.size()));
        }
    }
    writer.EndObject();
    // GetSize is a byte count, and the bytes are UTF-8, which is why fromUtf8 is given that
    // length.
    return QString::fromUtf8(buffer.GetString(), qsizetype(buffer.GetSize()));
}

}  // namespace qmad::history
