// Finding ":name" parameters in statement texts.
#include "StatementParams.h"

#include <QTest>

using qmad::db::parseParameters;

// Each row of parses_data is one case for parses: a statement, the text expected with each found
// name turned into '?', and the names in order of appearance.
class TstStatementParams : public QObject {
    Q_OBJECT
private slots:
    void parses_data();
    void parses();
};

void TstStatementParams::parses_data() {
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("names");

    // A name is found right after '=' with no space between, and the line break after it stays in
    // the text.
    QTest::newRow("glued to =") << QStringLiteral("WHERE ADUSERORGROUPNAME =:grpnamn\r\n")
                                << QStringLiteral("WHERE ADUSERORGROUPNAME =?\r\n")
                                << QStringList{QStringLiteral("grpnamn")};
    // A repeated name is listed once per use, so names pair with the '?' marks by position; digits
    // and underscores belong to the name.
    QTest::newRow("two, one repeated")
        << QStringLiteral("WHERE A = :a OR B = :b_2 OR C = :a")
        << QStringLiteral("WHERE A = ? OR B = ? OR C = ?")
        << QStringList{QStringLiteral("a"), QStringLiteral("b_2"), QStringLiteral("a")};
    // Colons inside single quotes, double quotes or brackets stay as written; only the bare :w
    // counts.
    QTest::newRow("inside literals") << QStringLiteral(
                                            "WHERE A = ':x' AND B = \"it's :y\" AND "
                                            "[c:z] = :w")
                                     << QStringLiteral(
                                            "WHERE A = ':x' AND B = \"it's :y\" AND "
                                            "[c:z] = ?")
                                     << QStringList{QStringLiteral("w")};
    // The doubled quote keeps the literal open, so :x is still inside it.
    QTest::newRow("doubled quote")
        << QStringLiteral("WHERE A = 'O'':x' AND B = :v")
        << QStringLiteral("WHERE A = 'O'':x' AND B = ?") << QStringList{QStringLiteral("v")};
    QTest::newRow("comments") << QStringLiteral("-- :no\r\nSELECT /* :nor */ :yes")
                              << QStringLiteral("-- :no\r\nSELECT /* :nor */ ?")
                              << QStringList{QStringLiteral("yes")};
    // A colon followed by another colon or by a space starts no name, so the text comes back
    // unchanged.
    QTest::newRow("double colon and lone colon")
        << QStringLiteral("SELECT a::b, ': ', 1 : 2") << QStringLiteral("SELECT a::b, ': ', 1 : 2")
        << QStringList{};
    // Non-ASCII letters such as å count as name letters.
    QTest::newRow("non-ASCII name")
        << QStringLiteral("WHERE ORT = :ort_å") << QStringLiteral("WHERE ORT = ?")
        << QStringList{QStringLiteral("ort_å")};
}

void TstStatementParams::parses() {
    QFETCH(QString, statement);
    QFETCH(QString, text);
    QFETCH(QStringList, names);
    // The parse returns both the rewritten text and the list of names.
    const auto parsed = parseParameters(statement);
    QCOMPARE(parsed.text, text);
    QCOMPARE(parsed.paramNames, names);
}

QTEST_GUILESS_MAIN(TstStatementParams)
#include "tst_StatementParams.moc"
