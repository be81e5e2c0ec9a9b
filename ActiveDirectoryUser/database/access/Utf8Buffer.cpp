#include "Utf8Buffer.h"

#include <QStringEncoder>
#include <algorithm>

namespace qmad::db {

void setUtf8(QByteArray& out, QStringView text) {
    char16_t highest = 0;
    for (const QChar c : text)
        highest = std::max(highest, c.unicode());
    if (highest < 0x80) {
        // Plain ASCII, nearly every value: its own UTF-8.
        out.resize(text.size());
        char* bytes = out.data();
        for (const QChar c : text)
            *bytes++ = char(c.unicode());
        return;
    }
    // Where a surrogate stands alone, the encoder writes U+FFFD and QString::toUtf8() a '?'.
    // Stored values and the history's hashes have always followed toUtf8(), so a text with
    // any surrogate (rare) is converted by it.
    if (highest >= 0xD800 &&
        std::any_of(text.begin(), text.end(), [](QChar c) { return c.isSurrogate(); })) {
        out = text.toUtf8();
        return;
    }
    QStringEncoder utf8(QStringEncoder::Utf8);
    out.resize(utf8.requiredSpace(text.size()));
    out.truncate(utf8.appendToBuffer(out.data(), text) - out.constData());
}

}  // namespace qmad::db
