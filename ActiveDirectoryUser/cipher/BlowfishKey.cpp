/*
 * Turns the key setting text into the 16 key bytes. Blank text yields the built-in key, and 32
 * hexadecimal digits yield one byte per digit pair, high digit first.
 */
#include "BlowfishKey.h"

std::array<uint8_t, 16> DefaultBlowfishKey() {
    return {0xF2, 0x4A, 0x0B, 0x7D, 0x8F, 0xA2, 0x07, 0x8E,
            0x83, 0x3E, 0x13, 0xFB, 0x46, 0x52, 0x52, 0xB3};
}

namespace {

// Only ASCII digits and letters count. Anything else, such as a full-width digit, gives -1.
int HexDigitValue(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9') {
        return u - u'0';
    }
    if (u >= u'a' && u <= u'f') {
        return u - u'a' + 10;
    }
    if (u >= u'A' && u <= u'F') {
        return u - u'A' + 10;
    }
    return -1;
}

}  // namespace

bool BlowfishKeyFromSetting(const QString& text, std::array<uint8_t, 16>& key) {
    const QString digits = text.trimmed();
    if (digits.isEmpty()) {
        key = DefaultBlowfishKey();
        return true;
    }
    if (digits.size() != 32) {
        return false;
    }
    std::array<uint8_t, 16> parsed{};
    for (int i = 0; i < 16; ++i) {
        const int high = HexDigitValue(digits[i * 2]);
        const int low = HexDigitValue(digits[i * 2 + 1]);
        if (high < 0 || low < 0) {
            return false;
        }
        // Example: the digits "a" and "F" give 10*16 + 15 = 175.
        parsed[i] = static_cast<uint8_t>(high * 16 + low);
    }
    // Parsing into a local array first is what keeps key unchanged when a later pair fails.
    key = parsed;
    return true;
}
