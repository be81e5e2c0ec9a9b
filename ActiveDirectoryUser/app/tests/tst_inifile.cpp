// journal.ini: reading and writing single values as the Windows profile service does.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include "IniFile.h"
#include "ProgramFolder.h"

// Each test writes raw bytes to journal.ini in a temporary folder that the code under test is
// pointed at, then checks what ReadIniString, ReadIniSection and WriteIniString make of them.
class IniFileTest : public QObject {
    Q_OBJECT

private:
    // One folder serves every test; init removes the file, so each test starts without a
    // journal.ini.
    QTemporaryDir dir_;
    QString path() const { return dir_.filePath(QStringLiteral("journal.ini")); }
    // Raw bytes let a test choose line ends, encodings and odd bytes exactly. A failing QVERIFY
    // here returns only from this helper.
    void writeBytes(const QByteArray& bytes) {
        QFile f(path());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    // Gives an empty array when the path cannot be opened, for example when it is a folder.
    QByteArray readBytes() const {
        QFile f(path());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private slots:
    // SetProgramFolderForTesting points the functions under test at the temporary folder, where
    // path() expects them to look for journal.ini.
    void init() {
        QVERIFY(dir_.isValid());
        QFile::remove(path());
        SetProgramFolderForTesting(dir_.path());
    }
    // An empty folder undoes the test setting once all tests are done.
    void cleanupTestCase() { SetProgramFolderForTesting({}); }

    void readsValues_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");

        // CRLF file with two sections, shared by the first five rows.
        const QByteArray usual =
            "[DBUser]\r\nSQLServer=SRV\\SQLEXPRESS\r\nUsername=sa\r\n"
            "DatabaseName=Morvik\r\n[Domain]\r\nLast=CLINIC\r\n";
        QTest::newRow("backslash kept") << usual << "DBUser"
                                        << "SQLServer"
                                        << "SRV\\SQLEXPRESS";
        QTest::newRow("other section") << usual << "Domain"
                                       << "Last"
                                       << "CLINIC";
        QTest::newRow("section and key in any case") << usual << "dbuser"
                                                     << "USERNAME"
                                                     << "sa";
        // Lookups stay inside the named section: Username exists only under DBUser.
        QTest::newRow("key of another section is not found") << usual << "Domain"
                                                             << "Username"
                                                             << "";
        QTest::newRow("missing section") << usual << "Cipher"
                                         << "Key"
                                         << "";
        // The value starts with a quote but does not end with one, so nothing is unquoted.
        // Backslash escapes and the trailing ;x are kept as text too.
        QTest::newRow("quotes and escapes are plain text")
            << QByteArray("[DBUser]\nSQLServer=\"a\\tb\" ;x\n") << "DBUser"
            << "SQLServer"
            << "\"a\\tb\" ;x";
        // Blanks are trimmed around the section name, the key and the value, while the blank
        // inside the value stays.
        QTest::newRow("blanks around names and value")
            << QByteArray("  [ DBUser ]  \n  Username  =  sa admin  \n") << "DBUser"
            << "Username"
            << "sa admin";
        QTest::newRow("value is the rest of the line, equals signs included")
            << QByteArray("[A]\nk=x=y\n") << "A"
            << "k"
            << "x=y";
        // Keys match regardless of case, so K=2 is the same key, and the first line found gives
        // the value.
        QTest::newRow("first of two equal keys wins") << QByteArray("[A]\nk=1\nK=2\n") << "A"
                                                      << "k"
                                                      << "1";
        QTest::newRow("LF line ends") << QByteArray("[A]\nk=v\n") << "A"
                                      << "k"
                                      << "v";
        QTest::newRow("no line end at the end") << QByteArray("[A]\nk=v") << "A"
                                                << "k"
                                                << "v";
        QTest::newRow("comment line is no key") << QByteArray("[A]\n;k=1\nk=2\n") << "A"
                                                << "k"
                                                << "2";
        // The lone byte 0xE5 is not valid UTF-8, so this line must be read as Windows-1252. The
        // next row shows that valid UTF-8 is read as UTF-8.
        QTest::newRow("Windows-1252 line (written on Windows)")
            << QByteArray("[Domain]\r\nLast=V\xe5rdcentral\r\n") << "Domain"
            << "Last" << QString::fromUtf8("Vårdcentral");
        QTest::newRow("UTF-8 line") << QByteArray("[Domain]\nLast=V\xc3\xa5rd\n") << "Domain"
                                    << "Last" << QString::fromUtf8("Vård");
        // A CR on its own ends a line, so this file has four lines and two sections.
        QTest::newRow("CR-only line ends")
            << QByteArray("[DBUser]\rSQLServer=S1\r[Domain]\rLast=D\r") << "Domain"
            << "Last"
            << "D";
        // CR, CRLF and LF in one file, and the last line has no end.
        QTest::newRow("mixed line ends") << QByteArray("[A]\rx=1\r\nk=v\ny=2") << "A"
                                         << "k"
                                         << "v";
        // The byte order mark is skipped so that the first line still reads as a section header.
        QTest::newRow("UTF-8 byte order mark") << QByteArray("\xEF\xBB\xBF[A]\nk=v\n") << "A"
                                               << "k"
                                               << "v";
    }

    // One pair of enclosing quotes, single or double, is dropped, as the Windows service
    // does; anything else stays as it is.
    void quotedValues_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("expected");
        QTest::newRow("double quotes") << QByteArray("k=\"SRV\\SQLEXPRESS\"") << "SRV\\SQLEXPRESS";
        QTest::newRow("single quotes") << QByteArray("k='sa'") << "sa";
        // Trimming comes first, so the quotes then sit at both ends and only they are dropped; the
        // blanks inside are kept.
        QTest::newRow("blanks inside kept") << QByteArray("k = \" a b \" ") << " a b ";
        // Only the outer pair goes: ""x"" becomes "x".
        QTest::newRow("only one pair") << QByteArray("k=\"\"x\"\"") << "\"x\"";
        QTest::newRow("empty quotes") << QByteArray("k=\"\"") << "";
        QTest::newRow("quotes that differ") << QByteArray("k=\"x'") << "\"x'";
        QTest::newRow("one quote") << QByteArray("k=\"") << "\"";
        // The value ends in b, not in a quote, so both quotes stay.
        QTest::newRow("quote at the start only") << QByteArray("k=\"a\" b") << "\"a\" b";
        // The first and last characters are both single quotes, so they are dropped and the inner
        // one stays.
        QTest::newRow("inner quote") << QByteArray("k='o'neil'") << "o'neil";
    }
    void quotedValues() {
        QFETCH(QByteArray, line);
        QFETCH(QString, expected);
        // Puts the row's line alone in section A, with CRLF ends.
        writeBytes("[A]\r\n" + line + "\r\n");
        QCOMPARE(ReadIniString("A", "k", {}), expected);
    }
    void readsValues() {
        QFETCH(QByteArray, file);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        writeBytes(file);
        QCOMPARE(ReadIniString(section, key, QString()), expected);
    }

    // ReadIniString gives at most 79 characters: 78 and 79 come back whole, while 80 and 300 come
    // back as 79.
    void readCutsAt79Characters_data() {
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("expected");
        QTest::newRow("78") << 78 << 78;
        QTest::newRow("79") << 79 << 79;
        QTest::newRow("80") << 80 << 79;
        QTest::newRow("300") << 300 << 79;
    }
    void readCutsAt79Characters() {
        QFETCH(int, length);
        QFETCH(int, expected);
        QString value;
        // The letters cycle a to z, so a cut at any other length gives a different string.
        for (int i = 0; i < length; ++i)
            value += QChar(u'a' + i % 26);
        writeBytes("[DBUser]\r\nSQLServer=" + value.toUtf8() + "\r\n");
        QCOMPARE(ReadIniString("DBUser", "SQLServer", {}), value.left(expected));
        // The tool's own reader has no such limit.
        QCOMPARE(ReadIniSection("DBUser").value("SQLServer"), value);
    }

    // Without a file the default comes back as given, and the section map is empty.
    void missingFileGivesDefaults() {
        QCOMPARE(ReadIniString("DBUser", "SQLServer", {}), QString());
        QCOMPARE(ReadIniString("DBUser", "SQLServer", "fallback"), QString("fallback"));
        QVERIFY(ReadIniSection("DBUser").isEmpty());
    }

    // Files that are not settings text read as empty and are never rewritten.
    void unusableFilesReadAsEmpty_data() {
        QTest::addColumn<QByteArray>("file");
        QByteArray binary;
        // 7919 is odd, so i*7919 mod 256 goes through every byte value, each 16 times in 4096
        // bytes.
        for (int i = 0; i < 4096; ++i)
            binary.append(char((i * 7919) % 256));
        QTest::newRow("binary") << binary;
        QTest::newRow("only NULs") << QByteArray(10000, '\0');
        // The explicit length carries the bytes after the NUL, where a plain literal would stop.
        QTest::newRow("one NUL") << QByteArray("[DBUser]\nSQLServer=ab\0cd\n", 24);
        QTest::newRow("control bytes") << QByteArray("[DBUser]\nSQLServer=S\x01\x02\n");
        // The first lines are valid, but a file over 1 MiB must still read as empty.
        QTest::newRow("huge: over 1 MiB")
            << QByteArray("[DBUser]\nSQLServer=SRV\n") + QByteArray(2 * 1024 * 1024, 'x');
        const QString text = QStringLiteral("[DBUser]\r\nSQLServer=SRV\r\n");
        // UTF-16 bytes of the string; be swaps each byte pair to give the other order.
        const QByteArray le(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
        QByteArray be = le;
        for (qsizetype i = 0; i + 1 < be.size(); i += 2)
            std::swap(be[i], be[i + 1]);
        QTest::newRow("UTF-16 LE with BOM") << QByteArray("\xFF\xFE") + le;
        QTest::newRow("UTF-16 BE with BOM") << QByteArray("\xFE\xFF") + be;
        QTest::newRow("UTF-16 LE without BOM") << le;
        const QString swedish = QString::fromUtf8("[Domain]\r\nLast=Vårdcentralen Älvsjö\r\n");
        // The Swedish letters mean no line of this file is plain ASCII.
        QTest::newRow("UTF-16 LE, no ASCII-only line")
            << QByteArray("\xFF\xFE") +
                   QByteArray(reinterpret_cast<const char*>(swedish.utf16()), swedish.size() * 2);
    }
    void unusableFilesReadAsEmpty() {
        QFETCH(QByteArray, file);
        writeBytes(file);
        QCOMPARE(ReadIniString("DBUser", "SQLServer", {}), QString());
        QCOMPARE(ReadIniString("Domain", "Last", {}), QString());
        QVERIFY(ReadIniSection("DBUser").isEmpty());
        WriteIniString("DBUser", "Username", "sa");
        WriteIniString("Domain", "Last", "CLINIC");
        // Neither write may change a single byte of an unusable file.
        QCOMPARE(readBytes(), file);
    }

    void endlessLineIsTextAndOnlyAddedTo() {
        // A single line of half a million brackets with no closing bracket and no line end: it is
        // no section header, the read finds nothing, and the write may only add after it.
        const QByteArray file = QByteArray("[DBUser") + QByteArray(500000, '[');
        writeBytes(file);
        QCOMPARE(ReadIniString("DBUser", "SQLServer", {}), QString());
        WriteIniString("DBUser", "Username", "sa");
        QVERIFY(readBytes().startsWith(file));
        QCOMPARE(ReadIniString("DBUser", "Username", {}), QString("sa"));
    }

    // A file with CR-only line ends keeps every section and its line ends when one value
    // is written.
    void crOnlyFileKeepsEverySectionOnWrite() {
        // The new key goes after the last key of DBUser, before [Domain], with the CR line end the
        // file already uses.
        writeBytes("[DBUser]\rSQLServer=S1\rUsername=sa\r[Domain]\rLast=CLINIC\r");
        WriteIniString("DBUser", "DatabaseName", "Morvik");
        QCOMPARE(readBytes(),
                 QByteArray("[DBUser]\rSQLServer=S1\rUsername=sa\rDatabaseName=Morvik\r"
                            "[Domain]\rLast=CLINIC\r"));
        QCOMPARE(ReadIniString("Domain", "Last", {}), QString("CLINIC"));
    }

    void brokenLinesAreSkipped() {
        // Every line is broken in turn (a header with no bracket, a key with no equals sign, an
        // empty key, an empty section name), so Username=sa lies in no valid section and gives the
        // default.
        writeBytes("[DBUser\nSQLServer\n=\n[]\n=x\nUsername=sa\n");
        QCOMPARE(ReadIniString("DBUser", "SQLServer", "d"), QString("d"));
        QCOMPARE(ReadIniString("DBUser", "Username", "d"), QString("d"));
    }

    void folderInsteadOfFileIsIgnored() {
        // mkpath makes a folder named journal.ini. Reading it gives the default, and writing it
        // does nothing and raises nothing.
        QVERIFY(QDir(dir_.path()).mkpath("journal.ini"));
        QCOMPARE(ReadIniString("DBUser", "SQLServer", "d"), QString("d"));
        WriteIniString("DBUser", "SQLServer", "x");  // silent
        QVERIFY(QFileInfo(path()).isDir());
        QVERIFY(QDir(path()).removeRecursively());
    }

    void writeCreatesFileAndSection() {
        WriteIniString("DBUser", "SQLServer", "SRV\\SQLEXPRESS");
        // A new file gets CRLF line ends.
        QCOMPARE(readBytes(), QByteArray("[DBUser]\r\nSQLServer=SRV\\SQLEXPRESS\r\n"));
        QCOMPARE(ReadIniString("DBUser", "SQLServer", {}), QString("SRV\\SQLEXPRESS"));
    }

    void emptyValueWritesKeyWithNothingAfterEquals() {
        WriteIniString("DBUser", "Username", "");
        QCOMPARE(readBytes(), QByteArray("[DBUser]\r\nUsername=\r\n"));
    }

    void writeKeepsEveryOtherLine() {
        // The comment, the blank line and the line without an equals sign all survive. The key
        // found regardless of case is rewritten in the spelling passed in, SQLSERVER. A new key
        // goes after the section's last key, ahead of the blank line, and a new section goes at
        // the end of the file.
        const QByteArray before =
            "; kept comment\r\n[DBUser]\r\nSQLServer=old\r\nUsername=sa\r\n\r\n"
            "[Domain]\r\nLast=CLINIC\r\nodd line without equals\r\n";
        writeBytes(before);
        WriteIniString("dbuser", "SQLSERVER", "new\\one");
        WriteIniString("DBUser", "DatabaseName", "Morvik");
        WriteIniString("Cipher", "Key", "00");
        QCOMPARE(readBytes(),
                 QByteArray("; kept comment\r\n[DBUser]\r\nSQLSERVER=new\\one\r\nUsername=sa\r\n"
                            "DatabaseName=Morvik\r\n\r\n[Domain]\r\nLast=CLINIC\r\n"
                            "odd line without equals\r\n[Cipher]\r\nKey=00\r\n"));
    }

    void writeKeepsLfFileAndAddsMissingLineEnd() {
        // LF ends are kept, and the missing end after Last=A is added before the new line.
        writeBytes("[Domain]\nLast=A");
        WriteIniString("Domain", "Other", "B");
        QCOMPARE(readBytes(), QByteArray("[Domain]\nLast=A\nOther=B\n"));
    }

    void writeCannotAddLines() {
        // The value is cut at its first line break, so only EVIL is written and no section
        // appears.
        WriteIniString("Domain", "Last", "EVIL\r\n[DBUser]\r\nSQLServer=attacker");
        QCOMPARE(readBytes(), QByteArray("[Domain]\r\nLast=EVIL\r\n"));
        QCOMPARE(ReadIniString("DBUser", "SQLServer", {}), QString());
    }

    // A NUL byte would make the whole file unreadable from then on: the value ends there.
    void writeCannotAddNul() {
        // The value is cut at the NUL, leaving AB, and the file stays readable for the next write
        // and read.
        WriteIniString("Domain", "Last", QStringLiteral("AB") + QChar(0) + QStringLiteral("CD"));
        WriteIniString("Domain", "Other", "kept");
        QCOMPARE(readBytes(), QByteArray("[Domain]\r\nLast=AB\r\nOther=kept\r\n"));
        QCOMPARE(ReadIniString("Domain", "Other", {}), QStringLiteral("kept"));
    }

    void writeThenReadRoundTrips_data() {
        QTest::addColumn<QString>("value");
        // Each value must read back unchanged, including those enclosed in quotes that the reader
        // would drop, so the writer has to store such values in a form that reads back as given.
        QTest::newRow("backslashes") << "SRV\\INST\\\\x";
        QTest::newRow("quotes and semicolon") << "\"a\";'b'#c";
        QTest::newRow("Swedish letters") << QString::fromUtf8("Vårdcentralen Älvsjö");
        QTest::newRow("equals sign") << "a=b";
        QTest::newRow("enclosed in double quotes") << "\"SRV\"";
        QTest::newRow("enclosed in single quotes") << "'sa'";
        QTest::newRow("a lone quote") << "\"";
    }
    void writeThenReadRoundTrips() {
        QFETCH(QString, value);
        WriteIniString("Domain", "Last", value);
        QCOMPARE(ReadIniString("Domain", "Last", {}), value);
    }

    // A separate QFile opened right after the call must already see the value.
    void writtenValueIsOnDiskAtOnce() {
        WriteIniString("DBUser", "Username", "sa");
        // Another reader (the next run) sees it without this process doing anything more.
        QFile f(path());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(f.readAll().contains("Username=sa"));
    }

    void writeToMissingFolderCreatesNothing() {
        // The folder does not exist; the write must create neither the folder nor the file.
        SetProgramFolderForTesting(dir_.filePath("no/such/folder"));
        WriteIniString("DBUser", "Username", "sa");
        QCOMPARE(ReadIniString("DBUser", "Username", {}), QString());
        QVERIFY(!QFileInfo::exists(dir_.filePath("no")));
    }

    void sectionReaderListsKeys() {
        // The section is found with a lowercase name. The second CLINIC key, differing only in
        // case, is ignored, Other keeps its equals sign, and keys of [Next] are left out, which
        // makes two entries.
        writeBytes(
            "[Map]\nCLINIC=ldap://dc1.clinic.test\nclinic=ignored\nOther=x=y\n[Next]\nz=1\n");
        const QMap<QString, QString> map = ReadIniSection("map");
        QCOMPARE(map.size(), 2);
        QCOMPARE(map.value("CLINIC"), QString("ldap://dc1.clinic.test"));
        QCOMPARE(map.value("Other"), QString("x=y"));
    }
};

// No GUI application object is needed, since these functions only read and write the file.
QTEST_GUILESS_MAIN(IniFileTest)
#include "tst_inifile.moc"
