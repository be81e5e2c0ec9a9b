// The settings the main window reads at start: saved values in the fields, the saved server
// chosen among those found, a settings file that cannot be written, the cipher key.

#include <QComboBox>
#include <QLineEdit>

#include "BlowfishKey.h"
#include "IniFile.h"
#include "LbClass.h"
#include "MainWindowFixture.h"
#include "ModalAnswerer.h"
#include "Profile.h"
#include "ServerChoice.h"

using qmad::testsupport::ModalAnswerer;

class MainWindowSettingsTest : public QObject, protected MainWindowFixture {
    Q_OBJECT

private slots:
    // Qt Test calls these around every test function, and around every data row, so each run gets
    // a fresh folder and window.
    void init() { setUp(); }
    void cleanup() { tearDown(); }

    void savedValuesFillFieldsAtStart() {
        // The file uses CRLF line ends; only [DBUser] and [Domain] are given, so every other field
        // keeps its default.
        writeIni(
            "[DBUser]\r\nSQLServer=SRV\\SQLEXPRESS\r\nUsername=sa\r\n"
            "[Domain]\r\nLast=CLINIC\r\n");
        TfrmQMADUserMain& w = createWindow();
        QCOMPARE(w.edUsername->text(), QString("sa"));
        QCOMPARE(w.Edit3->text(), QString("CLINIC"));
        // The file holds no password, and the field starts empty.
        QCOMPARE(w.edPassword->text(), QString());
        // No server announces itself here: the saved one stands in the box as typed text.
        QCOMPARE(w.ComboBox1->count(), 0);
        QCOMPARE(w.ComboBox1->currentText(), QString("SRV\\SQLEXPRESS"));
    }

    void noSettingsFileStartsEmpty() {
        TfrmQMADUserMain& w = createWindow();
        QCOMPARE(w.edUsername->text(), QString());
        QCOMPARE(w.Edit3->text(), QString());
        QCOMPARE(w.ComboBox1->currentText(), QString());
        QVERIFY(!QFile::exists(folder_->filePath("journal.ini")));  // reading creates nothing
    }

    // Each row gives the servers in the box, the saved name, and the index and text expected.
    // Together they show that a match must be the whole name, that letter case is ignored, and
    // that the box's own spelling is what ends up shown.
    void savedServerSelection_data() {
        QTest::addColumn<QStringList>("servers");
        QTest::addColumn<QString>("saved");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("text");
        const QStringList list = {"ALPHA", "SRV\\SQLEXPRESS", "beta"};
        QTest::newRow("exact") << list << "ALPHA" << 0 << "ALPHA";
        QTest::newRow("letter case differs") << list << "srv\\sqlexpress" << 1 << "SRV\\SQLEXPRESS";
        QTest::newRow("lower-case entry") << list << "BETA" << 2 << "beta";
        QTest::newRow("not discovered") << list << "GAMMA" << -1 << "";
        QTest::newRow("prefix only") << list << "ALPH" << -1 << "";
        QTest::newRow("nothing saved") << list << "" << -1 << "";
        // An 85-character server name whose saved copy holds only its first 79 characters no
        // longer equals the listed name, so the cut name selects nothing.
        const QString longName = QString(85, u'S');
        QTest::newRow("saved name cut at 79 no longer matches")
            << QStringList({longName}) << longName.left(79) << -1 << "";
        QTest::newRow("no server listed: saved name as typed text")
            << QStringList() << "SRV\\SQLEXPRESS" << -1 << "SRV\\SQLEXPRESS";
        QTest::newRow("no server listed, nothing saved") << QStringList() << "" << -1 << "";
    }
    void savedServerSelection() {
        QFETCH(QStringList, servers);
        QFETCH(QString, saved);
        QFETCH(int, index);
        QFETCH(QString, text);
        QComboBox box;
        // The box must be editable: only then can currentText hold a saved name at index -1 that
        // is not in the list.
        box.setEditable(true);
        box.addItems(servers);
        qmad::app::selectSavedServer(&box, saved);
        QCOMPARE(box.currentIndex(), index);
        QCOMPARE(box.currentText(), text);
    }

    // With no server discovered, a saved name that was cut on reading is not put into the
    // box: "Anslut" would try a wrong name. A name of exactly 79 characters is whole.
    void cutSavedServerIsNotOfferedAtStart_data() {
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("offered");
        QTest::newRow("79 characters: whole") << 79 << true;
        QTest::newRow("80 characters: cut") << 80 << false;
        QTest::newRow("200 characters: cut") << 200 << false;
    }
    void cutSavedServerIsNotOfferedAtStart() {
        QFETCH(int, length);
        QFETCH(bool, offered);
        const QString name = QString(length, u'S');
        // The name is all 'S', so its UTF-8 bytes have the same count as its characters.
        writeIni("[DBUser]\r\nSQLServer=" + name.toUtf8() + "\r\nUsername=sa\r\n");
        TfrmQMADUserMain& w = createWindow();
        // When discovery lists servers, the start picks among them and this check no longer
        // applies.
        if (w.ComboBox1->count() != 0)
            QSKIP("server discovery found servers on this network");
        QCOMPARE(w.ComboBox1->currentText(), offered ? name : QString());
        QCOMPARE(w.edUsername->text(), QString("sa"));
    }

    // A settings file that cannot be written (here a link, which is never followed) is told
    // once, naming the file, however many values the run tries to save.
    void failedSettingsWriteIsToldOnce() {
        const QString target = folder_->filePath("elsewhere.ini");
        // journal.ini becomes a link to a file that does not exist; the check at the end shows
        // that no write went through the link.
        QVERIFY(QFile::link(target, folder_->filePath("journal.ini")));
        // The notice is given once per run, so it is reset here so an earlier test cannot have
        // used it up, and reset again at the end for the tests that follow.
        qmad::settings::resetWriteFailureNoticeForTesting();
        // Armed before anything can raise the box, so the modal dialog is answered instead of
        // blocking the test.
        ModalAnswerer answer;
        answer.pressOk();
        createWindow();
        WriteIniString("DBUser", "SQLServer", "SRV");
        WriteIniString("DBUser", "Username", "sa");
        WriteIniString("Domain", "Last", "CLINIC");
        QVERIFY(answer.waitUntilAnswered());
        // Three failed writes give exactly one message.
        QCOMPARE(answer.seen().size(), 1);
        QCOMPARE(answer.last().title, QString("Information"));
        QVERIFY2(answer.last().text.contains(folder_->filePath("journal.ini")),
                 qPrintable(answer.last().text));
        // No other modal box appeared during the run.
        QCOMPARE(answer.unexpected(), 0);
        QVERIFY(!QFile::exists(target));
        qmad::settings::resetWriteFailureNoticeForTesting();
    }

    void cipherKeyFromSettings() {
        writeIni("[Cipher]\r\nKey=00112233445566778899AABBCCDDEEFF\r\n");
        TfrmQMADUserMain& w = createWindow();
        const TKey128 expected = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                                  0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
        QVERIFY(w.BlowfishKey == expected);
    }

    void missingCipherKeyUsesBuiltInKey() {
        TfrmQMADUserMain& w = createWindow();
        QVERIFY(w.BlowfishKey == DefaultBlowfishKey());
        // The component encrypts with the window's key.
        TLbBlowfish same;
        same.SetKey(DefaultBlowfishKey());
        QCOMPARE(w.LbBlowfish1->EncryptString("anna"), same.EncryptString("anna"));
    }

    void malformedCipherKeyIsReportedWithoutTheKey() {
        // The key is malformed; the message may name the [Cipher] section but must show neither
        // the whole key nor its readable part, and the window falls back to the built-in key.
        const QByteArray secret = "0011223344556677SECRETxxCCDDEEFF";
        writeIni("[Cipher]\r\nKey=" + secret + "\r\n");
        ModalAnswerer answer;
        answer.pressOk();
        TfrmQMADUserMain& w = createWindow();
        QVERIFY(answer.waitUntilAnswered());
        QCOMPARE(answer.seen().size(), 1);
        const auto shown = answer.last();
        QCOMPARE(shown.title, QString("Information"));
        QVERIFY(shown.text.contains("Cipher"));
        QVERIFY(!shown.text.contains(QString::fromLatin1(secret)));
        QVERIFY(!shown.text.contains("SECRET"));
        QVERIFY(w.BlowfishKey == DefaultBlowfishKey());
        QCOMPARE(answer.unexpected(), 0);
    }
};

QTEST_MAIN(MainWindowSettingsTest)
#include "tst_mainwindowsettings.moc"
