/*
 * Shows the program's message boxes and turns exceptions into the general error box. ShowInfo and
 * ShowGeneralError build a modal box through showBox. CurrentExceptionText rethrows the active
 * exception to read its text. RunGuarded and HandleCurrentException send any throw there.
 */
#include "Messages.h"

#include <QApplication>
#include <QMessageBox>
#include <exception>

#include "DbError.h"

namespace {

QString g_applicationTitle = QStringLiteral("Active Directory Administratör för Quillmor program");

// Line breaks as the message box shows them: every CR, LF or CR LF starts a new line.
QString displayText(QString text) {
    // CR LF is replaced first so it becomes one break; replacing lone CRs first would turn
    // "a\r\nb" into two breaks.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    return text;
}

void showBox(QMessageBox::Icon icon, const QString& title, const QString& text) {
    // QApplication::activeWindow may be null, and the box then has no parent.
    QMessageBox box(icon, title, displayText(text), QMessageBox::Ok, QApplication::activeWindow());
    // Plain text, so any markup in an error text is shown as written.
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Ok);
    box.exec();
}

}  // namespace

void ShowInfo(const QString& text) {
    showBox(QMessageBox::Warning, QStringLiteral("Information"), text);
}

QString ApplicationTitle() {
    return g_applicationTitle;
}

void SetApplicationTitle(const QString& title) {
    g_applicationTitle = title;
}

void ShowGeneralError(const QString& text) {
    showBox(QMessageBox::Critical, ApplicationTitle(), text);
}

QString CurrentExceptionText() {
    try {
        // Rethrowing needs an active exception; outside a catch handler this throw ends the
        // program through std::terminate.
        throw;
    } catch (const qmad::db::DbError& e) {
        return e.text();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Okänt fel");
    }
}

void HandleCurrentException() {
    ShowGeneralError(CurrentExceptionText());
}

bool RunGuarded(const std::function<void()>& action) {
    try {
        action();
        return true;
    } catch (...) {
        HandleCurrentException();
        return false;
    }
}
