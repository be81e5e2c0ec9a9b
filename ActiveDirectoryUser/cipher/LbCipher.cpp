/*
 * Key schedule and block transform of the cipher. ExpandKey starts from the initial tables and
 * XORs the key into the P-array. It then overwrites the P-array and the S-boxes two words at a
 * time with successive encryptions of one running block that starts at zero, each encryption using
 * the tables as filled so far. TransformBlockBytes is the byte-level entry used by the stream
 * routines.
 */
#include "LbCipher.h"

#include "LbCipherTables.h"

namespace {

// Blowfish's F: S-box 0 takes the top byte and S-box 3 the lowest, and the unsigned additions wrap
// modulo 2^32.
uint32_t F(const TBFContext& context, uint32_t x) {
    const auto& s = context.SBox;
    return ((s[0][x >> 24] + s[1][(x >> 16) & 0xFF]) ^ s[2][(x >> 8) & 0xFF]) + s[3][x & 0xFF];
}

uint32_t ReadLittleEndian(const uint8_t* bytes) {
    return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 |
           uint32_t{bytes[3]} << 24;
}

void WriteLittleEndian(uint32_t word, uint8_t* bytes) {
    for (int i = 0; i < 4; ++i) {
        bytes[i] = static_cast<uint8_t>(word >> (8 * i));
    }
}

}  // namespace

void ExpandKey(const TKey128& key, TBFContext& context) {
    context.PBox = kInitialPBox;
    context.SBox = kInitialSBox;

    // Key bytes enter big-endian, four per word, cycling through the 16 bytes. So P[0], P[4],
    // P[8], P[12] and P[16] get the word from bytes 0 to 3, and P[3], P[7], P[11] and P[15] the
    // word from bytes 12 to 15.
    std::size_t k = 0;
    for (uint32_t& p : context.PBox) {
        uint32_t word = 0;
        for (int i = 0; i < 4; ++i) {
            word = (word << 8) | key[k];
            k = (k + 1) % key.size();
        }
        p ^= word;
    }

    TBFBlock block;
    for (std::size_t i = 0; i < context.PBox.size(); i += 2) {
        TransformBlock(context, block, true);
        context.PBox[i] = block.L;
        context.PBox[i + 1] = block.R;
    }
    for (auto& sBox : context.SBox) {
        for (std::size_t j = 0; j < sBox.size(); j += 2) {
            TransformBlock(context, block, true);
            sBox[j] = block.L;
            sBox[j + 1] = block.R;
        }
    }
}

// F always sees the halves as they entered the block, and the halves are not swapped at
// the end; the stored texts of the products depend on this.
void TransformBlock(const TBFContext& context, TBFBlock& block, bool encrypt) {
    const auto& p = context.PBox;
    // In either branch fLeft and fRight are each XORed in eight times, so they cancel. The result
    // is L XOR P[0]^P[2]^...^P[16] and R XOR P[1]^P[3]^...^P[17], and decryption applies the same
    // XORs.
    const uint32_t fLeft = F(context, block.L);
    const uint32_t fRight = F(context, block.R);
    uint32_t l = block.L;
    uint32_t r = block.R;
    if (encrypt) {
        l ^= p[0];
        for (int i = 1; i <= 15; i += 2) {
            r ^= p[i] ^ fLeft;
            l ^= p[i + 1] ^ fRight;
        }
        r ^= p[17];
    } else {
        r ^= p[17];
        for (int i = 16; i >= 2; i -= 2) {
            l ^= p[i] ^ fRight;
            r ^= p[i - 1] ^ fLeft;
        }
        l ^= p[0];
    }
    block.L = l;
    block.R = r;
}

void TransformBlockBytes(const TBFContext& context, uint8_t bytes[8], bool encrypt) {
    // Bytes 0 to 3 form L and bytes 4 to 7 form R, lowest byte first: bytes 01 02 03 04 give L =
    // 0x04030201.
    TBFBlock block{ReadLittleEndian(bytes), ReadLittleEndian(bytes + 4)};
    TransformBlock(context, block, encrypt);
    WriteLittleEndian(block.L, bytes);
    WriteLittleEndian(block.R, bytes + 4);
}
