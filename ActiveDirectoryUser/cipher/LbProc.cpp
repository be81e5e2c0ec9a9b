/*
 * Stream routines behind the cipher. Each reads the input's size first and then works in 8-byte
 * blocks. Encryption always ends with a final block that holds the size mod 8 leftover bytes, zero
 * padding and the count byte, so a text that is a multiple of 8 still gains a block. Decryption
 * reads whole blocks only and writes just the count-many first bytes of the last one. CBC puts an
 * enciphered clock block in front and chains each block to the stored block before it.
 */
#include "LbProc.h"

#include <chrono>
#include <istream>
#include <ostream>
#include <stdexcept>

namespace {

using Block = uint8_t[8];

int64_t TotalSize(std::istream& input) {
    // Returns the stream's end offset, not what is left after the current position, and seeks back
    // before returning.
    const std::istream::pos_type start = input.tellg();
    input.seekg(0, std::ios::end);
    const std::istream::pos_type end = input.tellg();
    input.seekg(start);
    if (start == std::istream::pos_type(-1) || end == std::istream::pos_type(-1)) {
        throw std::invalid_argument("The cipher needs an input stream of known size");
    }
    return static_cast<int64_t>(end);
}

// Reads exactly count bytes or fails with "Invalid file format".
void ReadWhole(std::istream& input, uint8_t* bytes, std::streamsize count) {
    input.read(reinterpret_cast<char*>(bytes), count);
    if (input.gcount() != count) {
        throw ECipherException(kInvalidFileFormat);
    }
}

void Write(std::ostream& output, const uint8_t* bytes, std::streamsize count) {
    output.write(reinterpret_cast<const char*>(bytes), count);
}

// The count byte says how many bytes of the final block are text. Only a wrong key or
// damaged data gives more than 8, and then nothing past the block may be read.
std::streamsize CountOf(const Block block) {
    if (block[7] > 8) {
        throw ECipherException(kInvalidFileFormat);
    }
    return block[7];
}

void XorInto(Block target, const Block with) {
    for (int i = 0; i < 8; ++i) {
        target[i] ^= with[i];
    }
}

// The last r = size mod 8 bytes, zero padding and the count byte r.
void ReadFinalPlainBlock(std::istream& input, int64_t size, Block block) {
    // Example: a 13-byte text leaves 5 bytes, so the block is those 5, two zeros and 5 in byte 7.
    // With 8 or 16 bytes the block is all zeros.
    const auto remaining = static_cast<std::streamsize>(size % 8);
    for (int i = 0; i < 8; ++i) {
        block[i] = 0;
    }
    ReadWhole(input, block, remaining);
    block[7] = static_cast<uint8_t>(remaining);
}

uint32_t MillisecondTicks() {
    using namespace std::chrono;
    return static_cast<uint32_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void EncryptECB(std::istream& input, std::ostream& output, const TBFContext& context) {
    const int64_t size = TotalSize(input);
    Block block;
    for (int64_t i = 0; i < size / 8; ++i) {
        ReadWhole(input, block, 8);
        TransformBlockBytes(context, block, true);
        Write(output, block, 8);
    }
    ReadFinalPlainBlock(input, size, block);
    TransformBlockBytes(context, block, true);
    Write(output, block, 8);
}

void DecryptECB(std::istream& input, std::ostream& output, const TBFContext& context) {
    // Bytes past the last whole block are never read. With fewer than 8 bytes the loop is skipped
    // and the final read fails.
    const int64_t blocks = TotalSize(input) / 8;
    Block block;
    for (int64_t i = 0; i < blocks - 1; ++i) {
        ReadWhole(input, block, 8);
        TransformBlockBytes(context, block, false);
        Write(output, block, 8);
    }
    ReadWhole(input, block, 8);
    TransformBlockBytes(context, block, false);
    Write(output, block, CountOf(block));
}

void EncryptCBC(std::istream& input, std::ostream& output, const TBFContext& context) {
    const int64_t size = TotalSize(input);
    TBFBlock initial;
    // The two clock readings are enciphered and only seed the chain. Decryption takes the stored
    // block as it is, so its value never needs reproducing.
    initial.L = MillisecondTicks();
    initial.R = MillisecondTicks();
    TransformBlock(context, initial, true);
    Block chain;
    // Uses the same little-endian byte order that TransformBlockBytes writes.
    for (int i = 0; i < 4; ++i) {
        chain[i] = static_cast<uint8_t>(initial.L >> (8 * i));
        chain[i + 4] = static_cast<uint8_t>(initial.R >> (8 * i));
    }
    Write(output, chain, 8);

    Block block;
    // Runs one iteration more than there are whole blocks; the last iteration builds the final
    // count block.
    for (int64_t i = 0; i <= size / 8; ++i) {
        if (i < size / 8) {
            ReadWhole(input, block, 8);
        } else {
            ReadFinalPlainBlock(input, size, block);
        }
        XorInto(block, chain);
        TransformBlockBytes(context, block, true);
        Write(output, block, 8);
        std::copy(block, block + 8, chain);
    }
}

void DecryptCBC(std::istream& input, std::ostream& output, const TBFContext& context) {
    const int64_t blocks = TotalSize(input) / 8;
    // The first block only seeds the chain; a short one fails at the final block below.
    Block chain = {};
    input.read(reinterpret_cast<char*>(chain), 8);

    Block block;
    Block enciphered;
    // blocks - 2 leaves out the initial block and the final one handled below. For example, 40
    // bytes give 5 blocks, three of them chained here.
    for (int64_t i = 0; i < blocks - 2; ++i) {
        ReadWhole(input, block, 8);
        // The stored block is kept before it is deciphered in place, because it, not the plain
        // result, chains into the next block.
        std::copy(block, block + 8, enciphered);
        TransformBlockBytes(context, block, false);
        XorInto(block, chain);
        Write(output, block, 8);
        std::copy(enciphered, enciphered + 8, chain);
    }
    ReadWhole(input, block, 8);
    TransformBlockBytes(context, block, false);
    XorInto(block, chain);
    Write(output, block, CountOf(block));
}

}  // namespace

void EncipherStreamECB(std::istream& input, std::ostream& output, const TKey128& key,
                       bool encrypt) {
    TBFContext context;
    // Builds a fresh context on each call, so no expanded key outlives a key change.
    ExpandKey(key, context);
    if (encrypt) {
        EncryptECB(input, output, context);
    } else {
        DecryptECB(input, output, context);
    }
}

void EncipherStreamCBC(std::istream& input, std::ostream& output, const TKey128& key,
                       bool encrypt) {
    TBFContext context;
    ExpandKey(key, context);
    if (encrypt) {
        EncryptCBC(input, output, context);
    } else {
        DecryptCBC(input, output, context);
    }
}
