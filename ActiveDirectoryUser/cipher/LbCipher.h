#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>

// Block transform and key schedule of the stored password cipher. The transform keeps
// Blowfish's key schedule, tables and F, but reads the halves little-endian, feeds F with
// the halves as they entered the block and does not swap them: the products' stored
// texts depend on exactly this.

enum TLbCipherMode : uint8_t { cmECB = 0, cmCBC = 1 };

using TKey128 = std::array<uint8_t, 16>;

// "Invalid file format" and other failures of the cipher routines.
class ECipherException : public std::runtime_error {
public:
    explicit ECipherException(const char* message) : std::runtime_error(message) {}
};

inline constexpr const char* kInvalidFileFormat = "Invalid file format";

struct TBFContext {
    std::array<uint32_t, 18> PBox;
    std::array<std::array<uint32_t, 256>, 4> SBox;
};

struct TBFBlock {
    uint32_t L = 0;
    uint32_t R = 0;
};

// Expands the key into a fresh context (521 block transforms).
void ExpandKey(const TKey128& key, TBFContext& context);

// One block, both halves as words; encrypt selects the direction.
void TransformBlock(const TBFContext& context, TBFBlock& block, bool encrypt);

// One block of 8 bytes in place, halves read and written little-endian.
void TransformBlockBytes(const TBFContext& context, uint8_t block[8], bool encrypt);
