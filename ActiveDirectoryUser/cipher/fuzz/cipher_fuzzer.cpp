// libFuzzer target for what reads outside text: DecodeBase64 and DecryptString.
// The first input byte picks the mode (bit 0) and the key variant (bit 1); the rest is the
// stored text. Only the two documented failures may come out; anything else, and any
// read outside a buffer (AddressSanitizer), ends the run.
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "LbClass.h"
#include "LbString.h"

namespace {

constexpr TKey128 kCountingKey = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
constexpr TKey128 kOtherKey = {0xF0, 0x0D, 0xBE, 0xEF, 0x13, 0x37, 0x42, 0x00,
                               0xFF, 0x80, 0x7F, 0x01, 0xA5, 0x5A, 0xC3, 0x3C};

void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

void FuzzDecodeBase64(const std::string& text) {
    try {
        const std::string bytes = DecodeBase64(text);
        Check(bytes.size() <= text.size() / 4 * 3 + 2);
    } catch (const std::runtime_error& error) {
        Check(std::string(error.what()) == kInvalidBase64Character);
    }
}

void FuzzDecryptString(const std::string& text, TLbCipherMode mode, const TKey128& key) {
    TLbBlowfish cipher;
    cipher.SetKey(key);
    cipher.SetCipherMode(mode);
    std::string plain;
    try {
        plain = cipher.DecryptString(text);
    } catch (const ECipherException& error) {
        Check(std::string(error.what()) == kInvalidFileFormat);
        return;
    } catch (const std::runtime_error& error) {
        Check(std::string(error.what()) == kInvalidBase64Character);
        return;
    }
    // Only whole blocks count, and the final one gives at most its 8 bytes: a longer result
    // means bytes were taken from past a block.
    const std::size_t blocks = DecodeBase64(text).size() / 8;
    const std::size_t textBlocks = mode == cmCBC ? blocks - 1 : blocks;
    Check(plain.size() + 8 > (textBlocks - 1) * 8 && plain.size() <= textBlocks * 8);
    // Whatever came out enciphers and deciphers back to itself.
    Check(cipher.DecryptString(cipher.EncryptString(plain)) == plain);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    const uint8_t selector = data[0];
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    FuzzDecodeBase64(text);
    FuzzDecryptString(text, (selector & 1) ? cmCBC : cmECB,
                      (selector & 2) ? kOtherKey : kCountingKey);
    // The raw bytes survive an encode/decode round trip.
    Check(DecodeBase64(EncodeBase64(text)) == text);
    return 0;
}
