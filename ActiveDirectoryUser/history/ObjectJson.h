#pragma once

#include <QString>
#include <QVariant>
#include <QVector>

namespace qmad::history {

// One member of a JSON object: an integer value is written as a number, a null one as null,
// any other as its text.
struct JsonMember {
    QString name;
    QVariant value;
};

// The compact JSON text of an object of `members`, written exactly as Qt's QJsonDocument
// writes the same QJsonObject (names sorted, the same escapes), but several times faster:
// it is made for every history row of a Save.
QString compactJsonObject(const QVector<JsonMember>& members);

}  // namespace qmad::history
