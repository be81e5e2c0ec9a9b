// The about box: its texts, the system description, memory figures and the pointer effect.

#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "ProgramFolder.h"
#include "Reabout.h"
#include "SystemInfo.h"

#include <sys/utsname.h>

using qmad::app::WindowsVersion;

// Tests of the about box: the text helpers of SystemInfo are driven by data rows, while the box
// itself is built for real and its labels, geometry, closing and pointer handling are checked.
class AboutBoxTest : public QObject {
    Q_OBJECT

private slots:
    // Each row gives the platform id, major and minor version, build number and service pack of a
    // Windows version, and the text and height flag the description must yield.
    void windowsVersionText_data() {
        QTest::addColumn<int>("platform");
        QTest::addColumn<int>("major");
        QTest::addColumn<int>("minor");
        QTest::addColumn<uint>("build");
        QTest::addColumn<QString>("servicePack");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("tall");
        QTest::newRow("XP SP2") << 2 << 5 << 1 << 2600u << "Service Pack 2"
                                << "Windows NT 5.1 (Build 2600: Service Pack 2)" << true;
        QTest::newRow("NT without service pack") << 2 << 6 << 1 << 7601u << ""
                                                 << "Windows NT 6.1 (Build 7601)" << true;
        QTest::newRow("98") << 1 << 4 << 10 << 2222u << ""
                            << "Windows 98 4.10 (Build 2222)" << false;
        QTest::newRow("95") << 1 << 4 << 0 << 950u << ""
                            << "Windows 95 4.0 (Build 950)" << false;
        // The build packs 4 and 10 into its high bytes; only the low 16 bits, 1998, are shown, and
        // the service pack text is kept with its spaces.
        QTest::newRow("95 family uses the low 16 bits of the build")
            << 1 << 4 << 10 << ((4u << 24) | (10u << 16) | 1998u) << " A "
            << "Windows 98 4.10 (Build 1998:  A )" << false;
        QTest::newRow("build 1997 is still 95") << 1 << 4 << 0 << 1997u << ""
                                                << "Windows 95 4.0 (Build 1997)" << false;
        // Platform 0 shows only major.minor, here 3.11: build and service pack are left out even
        // when given.
        QTest::newRow("other platform") << 0 << 3 << 11 << 528u << "SP"
                                        << "Windows 3.11" << false;
    }
    void windowsVersionText() {
        QFETCH(int, platform);
        QFETCH(int, major);
        QFETCH(int, minor);
        QFETCH(uint, build);
        QFETCH(QString, servicePack);
        QFETCH(QString, text);
        QFETCH(bool, tall);
        const auto d =
            qmad::app::describeWindowsVersion({platform, major, minor, build, servicePack});
        QCOMPARE(d.text, text);
        QCOMPARE(d.tall, tall);
    }

    // The kernel text keeps the system name and at most the first two numeric parts of the
    // release: 6.1.0-13-amd64 becomes 6.1, 0.9-git becomes 0.9; a release with no leading numbers
    // is kept whole, and an empty one leaves the name alone.
    void kernelText_data() {
        QTest::addColumn<QString>("sysname");
        QTest::addColumn<QString>("release");
        QTest::addColumn<QString>("text");
        QTest::newRow("Debian kernel") << "Linux"
                                       << "6.1.0-13-amd64"
                                       << "Linux 6.1";
        QTest::newRow("two parts") << "Linux"
                                   << "5.10"
                                   << "Linux 5.10";
        QTest::newRow("numbers first") << "GNU"
                                       << "0.9-git"
                                       << "GNU 0.9";
        QTest::newRow("release without numbers kept") << "Plan9"
                                                      << "unknown"
                                                      << "Plan9 unknown";
        QTest::newRow("no release") << "Linux"
                                    << ""
                                    << "Linux";
    }
    void kernelText() {
        QFETCH(QString, sysname);
        QFETCH(QString, release);
        QFETCH(QString, text);
        const auto d = qmad::app::describeKernel(sysname, release);
        QCOMPARE(d.text, text);
        // Every kernel row expects the tall layout.
        QVERIFY(d.tall);
    }

    // Bytes are divided by 1024 and rounded to nearest: 1535 is 1.499 KB and shows 1, 1536 is
    // exactly 1.5 and shows 2; 1048576000 gives 1,024,000, grouped by the given locale.
    void kilobytes_data() {
        QTest::addColumn<qulonglong>("bytes");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0ull << "C"
                              << "0 KB";
        QTest::newRow("rounds down") << 1535ull << "C"
                                     << "1 KB";
        QTest::newRow("rounds up") << 1536ull << "C"
                                   << "2 KB";
        QTest::newRow("grouped") << 1048576000ull << "C"
                                 << "1,024,000 KB";
        QTest::newRow("English") << 1048576000ull << "en_US"
                                 << "1,024,000 KB";
        // Swedish groups digits with a no-break space, U+00A0, not a comma.
        QTest::newRow("Swedish grouping")
            << 1048576000ull << "sv_SE" << QString::fromUtf8("1\u00a0024\u00a0000 KB");
        // 16 GiB: a 32-bit byte count would wrap to 0.
        QTest::newRow("beyond 32 bits") << 17179869184ull << "C"
                                        << "16,777,216 KB";
    }
    void kilobytes() {
        QFETCH(qulonglong, bytes);
        QFETCH(QString, locale);
        QFETCH(QString, text);
        // The locale is passed explicitly, so the result does not depend on the machine's own
        // locale.
        QCOMPARE(qmad::app::formatKilobytes(bytes, QLocale(locale)), text);
    }

    // Reads the live machine, so only loose bounds are checked: more than 64 MiB installed and a
    // free amount within it.
    void memoryIsRead() {
        const auto m = qmad::app::readMemoryStatus();
        QVERIFY(m.totalPhysical > 64ull * 1024 * 1024);
        QVERIFY(m.availablePhysical > 0);
        QVERIFY(m.availablePhysical <= m.totalPhysical);
    }

    void aboutBoxTexts() {
        QTemporaryDir dir;
        // A fresh temporary program folder makes the working-folder label, Label9, predictable:
        // its path plus a trailing slash.
        SetProgramFolderForTesting(dir.path());
        TAboutBox box;
        QCOMPARE(box.windowTitle(), QString("Om Quillmor Active Directory useradministration"));
        auto text = [&box](const char* name) {
            auto* l = box.findChild<QLabel*>(name);
            return l ? l->text() : QString("<missing %1>").arg(name);
        };
        QCOMPARE(text("Label1"), QString("Active Directory"));
        QCOMPARE(text("Label7"), QString::fromUtf8("för Quillmor program"));
        QCOMPARE(text("Label6"), QString("Ver: 1.70"));
        QCOMPARE(text("Label3"), QString::fromUtf8("Fysiskt minne tillgängligt för Windows:"));
        QCOMPARE(text("Label4"), QString::fromUtf8("Fysiskt minne tillgängligt för program:"));
        QCOMPARE(text("Label8"), QString("Arbetskatalog:"));
        QCOMPARE(text("Label9"), dir.path() + "/");
        QVERIFY(!text("Label2").isEmpty());
        QVERIFY(!text("Label5").isEmpty());
        QVERIFY(text("PhysMem").endsWith(" KB"));
        QVERIFY(text("FreeRes").endsWith(" KB"));
        QVERIFY(text("PhysMem") != "0 KB");
        // The OS label must start with the same system name that uname reports, followed by a
        // space; the failure message shows the label.
        struct utsname u {};
        QCOMPARE(uname(&u), 0);
        QVERIFY2(text("OS").startsWith(QString::fromLocal8Bit(u.sysname) + " "),
                 qPrintable(text("OS")));
        QVERIFY(!box.findChild<QLabel*>("ProgramIcon")->pixmap().isNull());
        QCOMPARE(box.findChild<QLabel*>("ProgramIcon")->size(), QSize(32, 32));
        QCOMPARE(box.findChild<QLabel*>("Image1")->size(), QSize(241, 113));
        QVERIFY(!box.findChild<QLabel*>("Image1")->pixmap().isNull());
        QCOMPARE(box.findChild<QPushButton*>("BitBtn1")->text(), QString("System information"));
        QCOMPARE(box.findChild<QPushButton*>("OKButton")->text(), QString("OK"));
        QVERIFY(box.findChild<QPushButton*>("OKButton")->isDefault());
        QVERIFY(box.findChild<QFrame*>("Bevel1"));

        // Tall enough for the folder and the button.
        box.show();
        // Equal minimum and maximum sizes mean the box is fixed at this size; the button and
        // folder label must both lie within it.
        QCOMPARE(box.height(), 358);
        QCOMPARE(box.minimumSize(), box.maximumSize());
        auto* button = box.findChild<QPushButton*>("BitBtn1");
        QVERIFY(button->isVisible());
        QVERIFY(box.rect().contains(button->geometry()));
        QVERIFY(box.rect().contains(box.findChild<QLabel*>("Label9")->geometry()));
        SetProgramFolderForTesting({});
    }

    void okAndEscapeClose() {
        TAboutBox box;
        box.show();
        // The OK button accepts the dialog; the box is then shown again to check that Escape
        // closes it as well.
        QTest::mouseClick(box.findChild<QPushButton*>("OKButton"), Qt::LeftButton);
        QVERIFY(!box.isVisible());
        QCOMPARE(box.result(), int(QDialog::Accepted));
        box.show();
        QTest::keyClick(&box, Qt::Key_Escape);
        QVERIFY(!box.isVisible());
    }

    // The web address is underlined while the pointer is on it, and loses the underline when
    // the pointer moves over the box or the listed controls, but not over the values.
    void webAddressUnderlineFollowsPointer_data() {
        QTest::addColumn<QString>("over");
        QTest::addColumn<bool>("clears");
        QTest::newRow("box itself") << "" << true;
        for (const char* name : {"ProgramIcon", "Label1", "Label2", "Label3", "Label4", "Image1",
                                 "OS", "Label7", "Label8", "OKButton"})
            QTest::newRow(name) << name << true;
        for (const char* name : {"PhysMem", "FreeRes", "Label6", "Label9", "BitBtn1"})
            QTest::newRow(name) << name << false;
    }
    void webAddressUnderlineFollowsPointer() {
        QFETCH(QString, over);
        QFETCH(bool, clears);
        TAboutBox box;
        box.show();
        // Waiting for exposure lets the synthetic mouse moves reach the widgets.
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        auto* web = box.findChild<QLabel*>("Label5");
        QVERIFY(!web->font().underline());
        // Moving onto the web address label turns the underline on before each row checks whether
        // the second move turns it off.
        QTest::mouseMove(web);
        QVERIFY(web->font().underline());

        QWidget* target =
            over.isEmpty() ? static_cast<QWidget*>(&box) : box.findChild<QWidget*>(over);
        QVERIFY(target);
        // A point of the bare box: its top left corner lies outside every control.
        const QPoint at = over.isEmpty() ? QPoint(2, 2) : target->rect().center();
        // Guards the row: if a control covered (2, 2) the move would land on it instead of the
        // bare box; every other row aims at its control's centre.
        if (over.isEmpty())
            QVERIFY(!box.childAt(at));
        QTest::mouseMove(target, at);
        // Rows that clear expect no underline; the value labels and BitBtn1 leave it on.
        QCOMPARE(web->font().underline(), !clears);
    }
};

// Creates the QApplication that the widgets need and runs each private slot, data-driven ones once
// per row.
QTEST_MAIN(AboutBoxTest)
#include "tst_aboutbox.moc"
