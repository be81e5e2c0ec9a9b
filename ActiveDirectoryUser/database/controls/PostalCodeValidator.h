#pragma once

#include <QValidator>

namespace qmad::db {

// Postal codes of the picture "###[#, ][#][#]": three digits, then optionally one digit or
// one blank, then up to two further optional digits ("12345", "123 45", "123"). An empty
// text is accepted (no code given); one or two leading digits are intermediate.
class PostalCodeValidator : public QValidator {
    Q_OBJECT
public:
    explicit PostalCodeValidator(QObject* parent = nullptr);
    State validate(QString& input, int& pos) const override;
};

}  // namespace qmad::db
