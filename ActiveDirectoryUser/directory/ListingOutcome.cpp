#include "ListingOutcome.h"

#include <QLocale>

namespace qmad::directory {

QString IncompleteListText(int listed, const QString& cause) {
    const QString count = QLocale(QLocale::Swedish).toString(listed);
    const QString accounts = listed == 1 ? QStringLiteral("konto") : QStringLiteral("konton");
    QString text = QStringLiteral("Listan är ofullständig: %1 %2 listades innan sökningen avbröts.")
                       .arg(count, accounts);
    if (!cause.isEmpty())
        text += QStringLiteral("\r\r") + cause;
    return text;
}

}  // namespace qmad::directory
