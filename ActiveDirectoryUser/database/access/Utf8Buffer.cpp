#include "Utf8Buffer.h"

#include <QStringEncoder>

namespace qmad::db {

void setUtf8(QByteArray& out, QStringView text) {
    // Where a surrogate stands alone, the encoder writes U+FFFD and QString::toUtf8() a '?'.
    // Stored values and the history's hashes have always followed toUtf8(), so such a text
    // (rare: any surrogate sends it there) is converted by it.
    for (const QChar c : text) {
        if (c.isSurrogate()) {
            out = text.toUtf8();
            return;
        }
    }
    QStringEncoder utf8(QStringEncoder::Utf8);
    out.resize(utf8.requiredSpace(text.size()));
    out.truncate(utf8.appendToBuffer(out.data(), text) - out.constData());
}

}  // namespace qmad::db
