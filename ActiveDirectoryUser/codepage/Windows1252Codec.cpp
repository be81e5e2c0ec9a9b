#include "Windows1252Codec.h"

#include <array>

namespace {

// Characters of the bytes 0x80 to 0x9F; the rest of the code page equals Latin-1.
// 0x81, 0x8D, 0x8F, 0x90 and 0x9D are unassigned and keep their C1 control, as Windows
// converts them, so that every stored byte survives a round trip.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  //
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  //
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  //
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

int ByteOf(char16_t u) {
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
        return u;
    }
    for (std::size_t i = 0; i < kHighControls.size(); ++i) {
        if (kHighControls[i] == u) {
            return static_cast<int>(0x80 + i);
        }
    }
    return -1;
}

QString Describe(const QString& text, qsizetype at) {
    // A surrogate pair is one character: name it whole.
    const char32_t code =
        text[at].isHighSurrogate() && at + 1 < text.size() && text[at + 1].isLowSurrogate()
            ? QChar::surrogateToUcs4(text[at], text[at + 1])
            : text[at].unicode();
    const QString shown = QString::fromUcs4(&code, 1);
    const QString hex = QString::number(static_cast<uint>(code), 16).toUpper();
    return QStringLiteral("The character \"%1\" (U+%2) cannot be written in Windows-1252")
        .arg(shown, hex.rightJustified(4, QLatin1Char('0')));
}

}  // namespace

EWindows1252Error::EWindows1252Error(const QString& text)
    : std::runtime_error(text.toUtf8().toStdString()) {}

std::string ToWindows1252(const QString& text) {
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        const int byte = ByteOf(text[i].unicode());
        if (byte < 0) {
            throw EWindows1252Error(Describe(text, i));
        }
        bytes.push_back(static_cast<char>(byte));
    }
    return bytes;
}

QString FitToWindows1252(const QString& text) {
    QString fitted = text;
    for (QChar& c : fitted) {
        if (ByteOf(c.unicode()) < 0) {
            c = QLatin1Char('?');
        }
    }
    return fitted;
}

QString FromWindows1252(const std::string& bytes) {
    QString text;
    text.reserve(static_cast<qsizetype>(bytes.size()));
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        text.append(QChar(byte >= 0x80 && byte < 0xA0 ? kHighControls[byte - 0x80]
                                                      : static_cast<char16_t>(byte)));
    }
    return text;
}
