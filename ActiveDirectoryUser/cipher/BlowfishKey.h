#pragma once

#include <QString>
#include <array>
#include <cstdint>

// The 16-byte key of the stored texts. Every installation uses its products' key, so
// it comes from journal.ini ("Cipher", "Key": 32 hexadecimal digits) and falls back to
// the built-in key when the setting is blank. The key is a secret: never show or log it.

std::array<uint8_t, 16> DefaultBlowfishKey();

// Blank text (after trimming) gives the built-in key. Exactly 32 hexadecimal digits give
// that key. Anything else returns false and leaves key unchanged.
bool BlowfishKeyFromSetting(const QString& text, std::array<uint8_t, 16>& key);
