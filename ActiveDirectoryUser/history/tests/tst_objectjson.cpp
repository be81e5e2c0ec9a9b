// The history's JSON of a row's values: the same text as Qt's own writer gives, for every
// kind of value and name, so that rows written before and after read alike.
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include "ObjectJson.h"

using namespace qmad::history;

namespace {

// The reference text: members go through a QJsonObject, which keeps its keys sorted and lets a
// repeated name replace the earlier value, then Qt's compact writer; null variants become JSON
// null, Int and LongLong become integers, and every other type becomes its toString() text.
QString byQt(const QVector<JsonMember>& members) {
    QJsonObject object;
    for (const JsonMember& member : members) {
        const QVariant& value = member.value;
        if (value.isNull())
            object.insert(member.name, QJsonValue::Null);
        else if (value.typeId() == QMetaType::Int || value.typeId() == QMetaType::LongLong)
            object.insert(member.name, QJsonValue(value.toLongLong()));
        else
            object.insert(member.name, value.toString());
    }
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QString allAscii() {
    QString text;
    // All 128 code points from 0 to 0x7F, control characters included, so the escaping of each one
    // is compared.
    for (char16_t c = 0; c < 0x80; ++c)
        text += QChar(c);
    return text;
}

}  // namespace

class TestObjectJson : public QObject {
    Q_OBJECT

private slots:
    // Each row is one list of name-value pairs in the order written; the expected text is always
    // what byQt gives for the same list.
    void sameTextAsQt_data() {
        QTest::addColumn<QVector<JsonMember>>("members");
        const QVariant nullText(QMetaType::fromType<QString>());
        QTest::newRow("rights row") << QVector<JsonMember>{
            {QStringLiteral("QMWRITEACCESS"), QStringLiteral("T")},
            {QStringLiteral("ADUSERORGROUPNAME"), QStringLiteral("CLINIC\\anna")},
            {QStringLiteral("QMDICOM1"), nullText},
            {QStringLiteral("QMUSERTYPE"), QStringLiteral("Ordinary")}};
        QTest::newRow("numbers") << QVector<JsonMember>{
            {QStringLiteral("B"), QVariant(qint64(-9007199254740993))},
            {QStringLiteral("A"), 42},
            {QStringLiteral("C"), QVariant(0)}};
        // Three kinds of no value: an empty string, a null value of type QString and an invalid
        // QVariant, each sorted out by byQt through isNull().
        QTest::newRow("empty and null texts")
            << QVector<JsonMember>{{QStringLiteral("EMPTY"), QString(u""_qs)},
                                   {QStringLiteral("NULL"), nullText},
                                   {QStringLiteral("INVALID"), QVariant()}};
        QTest::newRow("quotes and backslashes") << QVector<JsonMember>{
            {QStringLiteral("X"), QStringLiteral("a \"quoted\" \\path\\ / slash")}};
        QTest::newRow("every ASCII character, control ones too")
            << QVector<JsonMember>{{QStringLiteral("X"), allAscii()}};
        QTest::newRow("non-ASCII") << QVector<JsonMember>{
            {QStringLiteral("X"), QString::fromUtf8("Åsa Öberg € \u2028 ÿ")}};
        QTest::newRow("surrogate pair")
            << QVector<JsonMember>{{QStringLiteral("X"), QString::fromUtf8("\U0001F600")}};
        QTest::newRow("lone surrogate")
            << QVector<JsonMember>{{QStringLiteral("X"), QString(QChar(0xD800)) + u'x'}};
        // By the QJsonObject rules the repeated b keeps its last value 4, the names come out
        // sorted, and B and b stay separate keys.
        QTest::newRow("names out of order, non-ASCII and repeated")
            << QVector<JsonMember>{{QStringLiteral("b"), QStringLiteral("1")},
                                   {QString::fromUtf8("Ärende"), QStringLiteral("2")},
                                   {QStringLiteral("B"), QStringLiteral("3")},
                                   {QStringLiteral("b"), QStringLiteral("4")},
                                   {QStringLiteral("a"), QStringLiteral("5")}};
        // Booleans, doubles and dates are neither numbers nor null to byQt, so they are expected
        // as their toString() text.
        QTest::newRow("other value types")
            << QVector<JsonMember>{{QStringLiteral("BOOL"), true},
                                   {QStringLiteral("DOUBLE"), 1.5},
                                   {QStringLiteral("DATE"), QDate(2026, 12, 14)}};
        // An empty list must give the text of an empty object.
        QTest::newRow("no members") << QVector<JsonMember>{};
    }
    void sameTextAsQt() {
        QFETCH(QVector<JsonMember>, members);
        // compactJsonObject must equal Qt's text exactly, compared as QStrings.
        QCOMPARE(compactJsonObject(members), byQt(members));
        // Again, as the next row of the same table: the order made for its names serves.
        QCOMPARE(compactJsonObject(members), byQt(members));
    }
};

QTEST_GUILESS_MAIN(TestObjectJson)
#include "tst_objectjson.moc"
