/*
 * Builds the Swedish lines shown beside a list that is not the whole answer, and puts such a line
 * on screen. counted gives the count with the right noun for each ListKind, and notAllLine says
 * what a stopped list leaves out. The public texts join these, and ShowListLine shows the result
 * both on screen and for screen readers.
 */
#include "ListingOutcome.h"

#include <QLabel>
#include <QLocale>

namespace qmad::directory {

namespace {

QString counted(ListKind kind, int listed) {
    // The count uses the Swedish locale's digit grouping. For example, 1 gives "1 konto" and 2
    // gives "2 konton"; Users has one form, so both give "användare".
    const QString count = QLocale(QLocale::Swedish).toString(listed);
    const bool one = listed == 1;
    switch (kind) {
        case ListKind::Accounts:
            return count + (one ? QStringLiteral(" konto") : QStringLiteral(" konton"));
        case ListKind::AccountsWithRights:
            return count + (one ? QStringLiteral(" konto med rättigheter")
                                : QStringLiteral(" konton med rättigheter"));
        case ListKind::Users:
            return count + QStringLiteral(" användare");
        case ListKind::Groups:
            return count + (one ? QStringLiteral(" grupp") : QStringLiteral(" grupper"));
    }
    // Reached only for a value outside the enumerators; the bare count is returned then.
    return count;
}

QString notAllLine(ListKind kind) {
    switch (kind) {
        case ListKind::AccountsWithRights:
            return QStringLiteral("Fler konton kan ha rättigheter.");
        case ListKind::Groups:
            return QStringLiteral("Användaren kan vara medlem i fler grupper.");
        // Accounts and Users share this general line.
        default:
            return QStringLiteral("Listan är inte komplett.");
    }
}

}  // namespace

QString IncompleteListText(int listed, const QString& cause) {
    QString text = IncompleteListLine(ListKind::Accounts, listed);
    // With an empty cause the text is the count line alone; otherwise "\r\r" puts an empty line
    // between the count and the cause.
    if (!cause.isEmpty())
        text += QStringLiteral("\r\r") + cause;
    return text;
}

QString StoppedListLine(ListKind kind, int listed) {
    return QStringLiteral("Sökningen stoppades: %1 listades. %2")
        .arg(counted(kind, listed), notAllLine(kind));
}

QString IncompleteListLine(ListKind kind, int listed) {
    return QStringLiteral("Listan är ofullständig: %1 listades innan sökningen avbröts.")
        .arg(counted(kind, listed));
}

void ShowListLine(QLabel* line, QWidget* list, const QString& text, const QString& cause) {
    line->setText(text);
    line->setToolTip(cause);
    line->setAccessibleName(text);
    // An empty text hides the line, which marks the list as whole. The accessible description is
    // still set, so it is cleared too.
    line->setVisible(!text.isEmpty());
    list->setAccessibleDescription(text);
}

}  // namespace qmad::directory
