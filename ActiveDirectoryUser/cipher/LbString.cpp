/*
 * Base64 coding and the string forms of the cipher. Encryption runs the stream routine on an
 * in-memory copy of the text and Base64-encodes the result. Decryption decodes first and runs the
 * same routine on the bytes, so a bad character is reported before any cipher error. Decoding uses
 * a table that covers only '+' to 'z', and each group's range is checked before the group is read.
 */
#include "LbString.h"

#include <array>
#include <sstream>
#include <stdexcept>

#include "LbProc.h"

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr unsigned char kFirstValid = '+';
constexpr unsigned char kLastValid = 'z';
constexpr uint8_t kNotInAlphabet = 127;

// Indexed by character minus '+'. 'A' maps to 0, '+' to 62 and '/' to 63, while '=' and the other
// characters of the range that are not in the alphabet get 127.
constexpr std::array<uint8_t, kLastValid - kFirstValid + 1> MakeDecodeTable() {
    std::array<uint8_t, kLastValid - kFirstValid + 1> table{};
    for (auto& value : table) {
        value = kNotInAlphabet;
    }
    for (uint8_t i = 0; i < 64; ++i) {
        table[static_cast<unsigned char>(kAlphabet[i]) - kFirstValid] = i;
    }
    return table;
}

constexpr auto kDecodeTable = MakeDecodeTable();

// Checks every character of the group before any of it is decoded.
void CheckGroup(const std::string& text, std::size_t at, std::size_t length) {
    for (std::size_t i = at; i < at + length; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < kFirstValid || c > kLastValid) {
            throw std::runtime_error(kInvalidBase64Character);
        }
    }
}

uint32_t ValueOf(char c) {
    return kDecodeTable[static_cast<unsigned char>(c) - kFirstValid];
}

void DecodeGroup(const std::string& text, std::size_t at, std::size_t length, std::string& output) {
    CheckGroup(text, at, length);
    // One character holds only 6 bits, less than a byte, so a single leftover character yields
    // nothing.
    if (length < 2) {
        return;
    }
    const uint32_t a = ValueOf(text[at]);
    const uint32_t b = ValueOf(text[at + 1]);
    // The char conversion drops bits above the low 8. With a = 25 and b = 38 the byte is 100 | 2 =
    // 102.
    output.push_back(static_cast<char>((a << 2) | (b >> 4)));
    if (length < 3 || text[at + 2] == '=') {
        return;
    }
    const uint32_t c = ValueOf(text[at + 2]);
    output.push_back(static_cast<char>((b << 4) | (c >> 2)));
    if (length < 4 || text[at + 3] == '=') {
        return;
    }
    const uint32_t d = ValueOf(text[at + 3]);
    output.push_back(static_cast<char>((c << 6) | d));
}

}  // namespace

std::string EncodeBase64(const std::string& input) {
    std::string text;
    // This is the exact output size: every started 3-byte group gives 4 characters.
    text.reserve((input.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= input.size(); i += 3) {
        const uint32_t group = uint32_t{static_cast<unsigned char>(input[i])} << 16 |
                               uint32_t{static_cast<unsigned char>(input[i + 1])} << 8 |
                               uint32_t{static_cast<unsigned char>(input[i + 2])};
        text.push_back(kAlphabet[group >> 18]);
        text.push_back(kAlphabet[(group >> 12) & 0x3F]);
        text.push_back(kAlphabet[(group >> 6) & 0x3F]);
        text.push_back(kAlphabet[group & 0x3F]);
    }
    const std::size_t rest = input.size() - i;
    if (rest > 0) {
        // A lone trailing byte 0xFF gives group 0xFF0000 and indices 63 and 48, hence "/w==".
        uint32_t group = uint32_t{static_cast<unsigned char>(input[i])} << 16;
        if (rest == 2) {
            group |= uint32_t{static_cast<unsigned char>(input[i + 1])} << 8;
        }
        text.push_back(kAlphabet[group >> 18]);
        text.push_back(kAlphabet[(group >> 12) & 0x3F]);
        text.push_back(rest == 2 ? kAlphabet[(group >> 6) & 0x3F] : '=');
        text.push_back('=');
    }
    return text;
}

std::string DecodeBase64(const std::string& text) {
    std::string output;
    // Upper bound: each 4-character group gives at most 3 bytes, plus room for a short last group.
    output.reserve(text.size() / 4 * 3 + 2);
    for (std::size_t at = 0; at < text.size(); at += 4) {
        DecodeGroup(text, at, std::min<std::size_t>(4, text.size() - at), output);
    }
    return output;
}

namespace {

void RunStreamRoutine(std::istream& input, std::ostream& output, const TKey128& key,
                      TLbCipherMode mode, bool encrypt) {
    if (mode == cmCBC) {
        EncipherStreamCBC(input, output, key, encrypt);
    } else {
        EncipherStreamECB(input, output, key, encrypt);
    }
}

}  // namespace

std::string BlowfishEncryptString(const std::string& text, const TKey128& key, TLbCipherMode mode) {
    std::istringstream input(text);
    std::ostringstream output;
    RunStreamRoutine(input, output, key, mode, true);
    // Example: 8 text bytes encipher to 16 bytes in ECB, which Base64 turns into 24 characters
    // ending in "==".
    return EncodeBase64(output.str());
}

std::string BlowfishDecryptString(const std::string& storedText, const TKey128& key,
                                  TLbCipherMode mode) {
    std::istringstream input(DecodeBase64(storedText));
    std::ostringstream output;
    RunStreamRoutine(input, output, key, mode, false);
    return output.str();
}
