// No error ever crosses the event loop: it reaches the general error handler, and the
// program goes on running.

#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <stdexcept>

#include "DbError.h"
#include "Messages.h"
#include "ModalAnswerer.h"
#include "QmadApplication.h"

using qmad::testsupport::ModalAnswerer;

class ErrorHandlingTest : public QObject {
    Q_OBJECT

private slots:
    // Sets the title that generalErrorBox later expects to find on the error box.
    void initTestCase() {
        SetApplicationTitle(
            QString::fromUtf8("Active Directory Administratör för Quillmor program"));
    }

    // ShowGeneralError must show one critical box whose title is the one set in initTestCase,
    // whose text is the argument unchanged, and whose only button is OK.
    void generalErrorBox() {
        ModalAnswerer answer;
        // The OK answer is queued before the box appears, and the box is only examined after the
        // call has returned.
        answer.pressOk();
        ShowGeneralError("Assertion failure");
        const auto box = answer.last();
        QCOMPARE(box.icon, QMessageBox::Critical);
        QCOMPARE(box.title,
                 QString::fromUtf8("Active Directory Administratör för Quillmor program"));
        QCOMPARE(box.text, QString("Assertion failure"));
        QCOMPARE(box.buttons, QStringList({"OK"}));
    }

    // A handler connected guarded: the error's own text is shown and later clicks still work.
    void guardedHandlerKeepsRunning_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        QTest::newRow("database error") << 0 << "[SQL Server] Login failed for user 'sa'.";
        QTest::newRow("standard error") << 1 << QString::fromUtf8("Åtkomst nekad");
        QTest::newRow("anything else") << 2 << QString::fromUtf8("Okänt fel");
    }
    // The counter lets only the first click throw. The second click must still reach the handler
    // (calls becomes 2) and show no new box, which shows that the connection outlived the thrown
    // error.
    void guardedHandlerKeepsRunning() {
        QFETCH(int, kind);
        QFETCH(QString, text);
        QPushButton button("Sök");
        int calls = 0;
        ConnectGuarded(&button, &QPushButton::clicked, &button, [&calls, kind, text] {
            if (++calls > 1)
                return;
            if (kind == 0)
                throw qmad::db::DbError(text);
            if (kind == 1)
                throw std::runtime_error(text.toStdString());
            // A thrown int carries no message, yet the row expects its text in the box, so the
            // guard must show that text for errors of unknown type.
            throw 42;
        });
        ModalAnswerer answer;
        answer.pressOk();
        button.click();
        QCOMPARE(answer.seen().size(), 1);
        QCOMPARE(answer.last().text, text);
        QCOMPARE(answer.last().icon, QMessageBox::Critical);
        button.click();
        QCOMPARE(calls, 2);
        QCOMPARE(answer.seen().size(), 1);
    }

    void guardedHandlerGetsSignalArguments() {
        QPushButton button;
        button.setCheckable(true);
        bool seen = false;
        // ConnectGuarded passes the signal's bool on to the lambda; one click on a checkable
        // button toggles it to true.
        ConnectGuarded(&button, &QPushButton::toggled, &button, [&seen](bool on) { seen = on; });
        button.click();
        QVERIFY(seen);
    }

    void runGuardedReportsFailure() {
        ModalAnswerer answer;
        answer.pressOk();
        // RunGuarded gives true when the callable returns normally and false after it throws, and
        // the exception's own text is shown.
        QVERIFY(RunGuarded([] {}));
        QVERIFY(!RunGuarded([] { throw std::logic_error("broken"); }));
        QCOMPARE(answer.last().text, QString("broken"));
    }

    // A handler that nobody guarded: the application object catches the error.
    void unguardedErrorReachesApplicationHandler() {
        QPushButton button("Logga in");
        int calls = 0;
        // A plain connect with no guard: the exception leaves the slot, and the test expects the
        // QmadApplication made in main to catch it.
        QObject::connect(&button, &QPushButton::clicked, [&calls] {
            ++calls;
            throw std::runtime_error("unhandled");
        });
        ModalAnswerer answer;
        // Three OK answers, one for each error this test raises.
        answer.pressOk().pressOk().pressOk();
        button.show();
        // Real mouse events are delivered, so the throw happens during event handling rather than
        // in a direct call.
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(answer.seen().size(), 1);
        QCOMPARE(answer.last().text, QString("unhandled"));
        QCOMPARE(answer.last().icon, QMessageBox::Critical);
        // A timer's handler too; the event loop keeps running afterwards.
        QTimer::singleShot(0, [] { throw qmad::db::DbError("from a timer"); });
        // QTRY_COMPARE keeps the event loop running until the timer has fired and its error box
        // has been counted.
        QTRY_COMPARE(answer.seen().size(), 2);
        QCOMPARE(answer.last().text, QString("from a timer"));
        // A third click after two errors proves that the loop and the connection still work.
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(calls, 2);
        QCOMPARE(answer.seen().size(), 3);
        QCOMPARE(answer.unexpected(), 0);
    }
};

int main(int argc, char* argv[]) {
    // QmadApplication must exist before qExec so that unguarded errors reach its handler; that is
    // why this file has its own main.
    QmadApplication app(argc, argv);
    ErrorHandlingTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_errorhandling.moc"
