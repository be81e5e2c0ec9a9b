/*
 * Checks postal code text as it is typed: an empty text or three digits followed by up to three
 * digit-or-blank positions is Acceptable, while one or two digits are Intermediate.
 */
#include "PostalCodeValidator.h"

#include <QRegularExpression>

namespace qmad::db {

PostalCodeValidator::PostalCodeValidator(QObject* parent) : QValidator(parent) {}

QValidator::State PostalCodeValidator::validate(QString& input, int& /*pos*/) const {
    static const QRegularExpression full(
        QRegularExpression::anchoredPattern(QStringLiteral("[0-9]{3}[0-9 ]?[0-9]?[0-9]?")));
    static const QRegularExpression start(
        QRegularExpression::anchoredPattern(QStringLiteral("[0-9]{1,2}")));
    if (input.isEmpty() || full.match(input).hasMatch())
        return Acceptable;
    // Any other text is Invalid. For example, "12 " matches neither pattern, so a blank typed
    // after two digits is refused.
    if (start.match(input).hasMatch())
        return Intermediate;
    return Invalid;
}

}  // namespace qmad::db
