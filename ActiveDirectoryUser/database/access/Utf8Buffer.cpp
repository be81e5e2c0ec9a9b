#include "Utf8Buffer.h"

#include <QStringEncoder>

namespace qmad::db {

void setUtf8(QByteArray& out, QStringView text) {
    QStringEncoder utf8(QStringEncoder::Utf8);
    out.resize(utf8.requiredSpace(text.size()));
    out.truncate(utf8.appendToBuffer(out.data(), text) - out.constData());
}

}  // namespace qmad::db
