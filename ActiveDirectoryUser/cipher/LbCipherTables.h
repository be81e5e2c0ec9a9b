#pragma once

#include <array>
#include <cstdint>

// Initial P-array and S-boxes of the key schedule (the hexadecimal digits of pi).
extern const std::array<uint32_t, 18> kInitialPBox;
extern const std::array<std::array<uint32_t, 256>, 4> kInitialSBox;
