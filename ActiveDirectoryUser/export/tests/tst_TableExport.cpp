// A table exported as CSV and as PDF, read back (the PDF through pdftotext); a FIFO at the
// path; a write that runs out of room (a file-size limit stands in for a full disk here).
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

#include "FileFaults.h"
#include "TableExport.h"

using namespace qmad::exporting;

namespace {

using qmad::testsupport::contents;
using qmad::testsupport::entries;
using qmad::testsupport::put;

// The backslash in the account is checked again after the PDF round trip.
const QVector<QStringList> kTable{{"Konto", "Namn"}, {"CLINIC\\alice", "Alice Andersson"}};

// The single fact should read back as "Databas: PRODUKT", because reportHtml joins the label and
// the value with ": ".
PdfReport report() {
    return {QStringLiteral("Ändringshistorik"), {{QStringLiteral("Databas"), "PRODUKT"}}, kTable};
}

}  // namespace

class tst_TableExport : public QObject {
    Q_OBJECT

private:
    // One directory serves every slot, so each slot uses its own file or folder names.
    QTemporaryDir dir_;

private slots:
    // Each row pairs a cell with the exact field expected in the CSV. "formula" and "carriage
    // return first" get both the apostrophe and the quotes, and "minus inside" shows that only the
    // first character counts.
    void csvFields_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("field");
        QTest::newRow("plain") << "Alice"
                               << "Alice";
        QTest::newRow("separator") << "Smith; John"
                                   << "\"Smith; John\"";
        QTest::newRow("quote") << "a \"b\""
                               << "\"a \"\"b\"\"\"";
        QTest::newRow("line break") << "a\nb"
                                    << "\"a\nb\"";
        QTest::newRow("formula") << "=HYPERLINK(\"x\")"
                                 << "\"'=HYPERLINK(\"\"x\"\")\"";
        QTest::newRow("plus") << "+1"
                              << "'+1";
        QTest::newRow("minus") << "-1"
                               << "'-1";
        QTest::newRow("at") << "@SUM(A1)"
                            << "'@SUM(A1)";
        QTest::newRow("tab first") << "\tx"
                                   << "'\tx";
        QTest::newRow("carriage return first") << "\rx"
                                               << "\"'\rx\"";
        QTest::newRow("minus inside") << "a-1"
                                      << "a-1";
    }
    void csvFields() {
        QFETCH(QString, text);
        QFETCH(QString, field);
        // The cell sits in the second row, next to "z", so the expected bytes also cover the
        // separator and the row end after it.
        const QByteArray csv = tableCsv({{"A", "B"}, {text, "z"}}, QLatin1Char(';'));
        QCOMPARE(csv, QByteArray("\xEF\xBB\xBF") + "A;B\r\n" + (field + ";z\r\n").toUtf8());
    }

    // With a comma as separator, the ";" in "x;y" is ordinary text and stays unquoted.
    void csvWithAComma() {
        QCOMPARE(tableCsv({{"Smith, John", "x;y"}}, QLatin1Char(',')),
                 QByteArray("\xEF\xBB\xBF\"Smith, John\",x;y\r\n"));
    }

    void pdfReadsBack() {
        const QString path = dir_.filePath(QStringLiteral("history.pdf"));
        // An existing file at the path means a pass proves that it was replaced.
        QVERIFY(put(path, "an older report"));
        QString error;
        QVERIFY2(writeTablePdf(path, report(), error), qPrintable(error));
        QVERIFY(contents(path).startsWith("%PDF-"));
        QProcess text;
        // "-raw" keeps the text in content order, and "-" sends it to standard output. pdftotext
        // has to be installed.
        text.start(QStringLiteral("pdftotext"),
                   {QStringLiteral("-raw"), path, QStringLiteral("-")});
        QVERIFY(text.waitForFinished(30000));
        QCOMPARE(text.exitCode(), 0);
        const QString pdf = QString::fromUtf8(text.readAllStandardOutput());
        for (const char* wanted :
             {"Ändringshistorik", "Databas: PRODUKT", "CLINIC\\alice", "Alice Andersson"})
            QVERIFY2(pdf.contains(QString::fromUtf8(wanted)), qPrintable(pdf));
    }

    // The PDF is made before the path is touched: a FIFO there is refused at once (no
    // reader waits for it) and stays a FIFO.
    void pdfToAFifoIsRefused() {
        const QString path = dir_.filePath(QStringLiteral("fifo.pdf"));
        QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
        QString error;
        QVERIFY(!writeTablePdf(path, report(), error));
        QCOMPARE(error, QStringLiteral("not a plain file (a FIFO)"));
        struct stat st {};
        // lstat does not follow the path, so this checks that the entry itself is still a FIFO.
        QVERIFY(::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISFIFO(st.st_mode));
    }

    void failedWriteKeepsTheOldFile_data() {
        QTest::addColumn<bool>("pdf");
        QTest::newRow("CSV") << false;
        QTest::newRow("PDF") << true;
    }
    void failedWriteKeepsTheOldFile() {
        QFETCH(bool, pdf);
        const QString folder = dir_.filePath(pdf ? "full-pdf" : "full-csv");
        QVERIFY(QDir().mkpath(folder));
        const QString path = folder + QStringLiteral("/export");
        QVERIFY(put(path, "the old export"));
        QVector<QStringList> table = kTable;
        // 200 rows of about 22 bytes each put the CSV at more than four times the 1024-byte limit.
        for (int i = 0; i < 200; ++i)
            table.append({QStringLiteral("CLINIC\\user%1").arg(i), QStringLiteral("Someone")});
        QString error;
        bool written = true;
        {
            // The limit lives only inside this block, so it ends before the checks below touch the
            // files.
            const qmad::testsupport::FileSizeLimit limit(1024);
            written = pdf ? writeTablePdf(path, {QStringLiteral("Report"), {}, table}, error)
                          : writeTableCsv(path, table, QLatin1Char(';'), error);
        }
        QVERIFY(!written);
        // The expected reason is the system's own text for EFBIG.
        QCOMPARE(error, QString::fromLocal8Bit(strerror(EFBIG)));
        QCOMPARE(contents(path), QByteArray("the old export"));
        // The folder holds only the old file, so a failed replace leaves no partial or temporary
        // file behind.
        QCOMPARE(entries(folder), QStringList{"export"});
    }
};

QTEST_MAIN(tst_TableExport)
#include "tst_TableExport.moc"
