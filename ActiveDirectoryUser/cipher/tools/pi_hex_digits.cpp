// Prints the hexadecimal fraction of pi as 32-bit words, one "0x%08X" word a line:
//   pi_hex_digits [WORDS]   (default 1042: the initial P-array and the four S-boxes)
// Exact fixed-point arithmetic with Machin's formula, pi = 16 atan(1/5) - 4 atan(1/239),
// so the cipher's initial tables can be checked against a computation of our own.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Fixed-point number: word 0 is the integer part, the rest the fraction, most
// significant word first. Guard words absorb the truncation of ~7000 series terms.
using Fixed = std::vector<uint32_t>;
constexpr std::size_t kGuardWords = 4;

bool IsZero(const Fixed& a) {
    for (uint32_t w : a) {
        if (w != 0) {
            return false;
        }
    }
    return true;
}

void DivideBy(Fixed& a, uint32_t divisor) {
    uint64_t remainder = 0;
    for (uint32_t& w : a) {
        const uint64_t current = (remainder << 32) | w;
        w = static_cast<uint32_t>(current / divisor);
        remainder = current % divisor;
    }
}

void Add(Fixed& a, const Fixed& b) {
    uint64_t carry = 0;
    for (std::size_t i = a.size(); i-- > 0;) {
        const uint64_t sum = uint64_t{a[i]} + b[i] + carry;
        a[i] = static_cast<uint32_t>(sum);
        carry = sum >> 32;
    }
}

void Subtract(Fixed& a, const Fixed& b) {
    int64_t borrow = 0;
    for (std::size_t i = a.size(); i-- > 0;) {
        int64_t difference = int64_t{a[i]} - b[i] - borrow;
        borrow = difference < 0 ? 1 : 0;
        a[i] = static_cast<uint32_t>(difference + (borrow << 32));
    }
}

// multiplier * atan(1/x) by its Taylor series.
Fixed ArcTanOfInverse(uint32_t x, uint32_t multiplier, std::size_t words) {
    Fixed power(words, 0);
    power[0] = multiplier;
    DivideBy(power, x);
    Fixed result = power;
    const uint32_t xSquared = x * x;
    for (uint32_t k = 1;; ++k) {
        DivideBy(power, xSquared);
        Fixed term = power;
        DivideBy(term, 2 * k + 1);
        if (IsZero(term)) {
            break;
        }
        if (k % 2 == 1) {
            Subtract(result, term);
        } else {
            Add(result, term);
        }
    }
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    const long count = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 1042;
    if (count <= 0 || count > 1000000) {
        std::fprintf(stderr, "usage: pi_hex_digits [WORDS]\n");
        return 2;
    }
    const std::size_t words = 1 + static_cast<std::size_t>(count) + kGuardWords;
    Fixed pi = ArcTanOfInverse(5, 16, words);
    Subtract(pi, ArcTanOfInverse(239, 4, words));
    for (long i = 1; i <= count; ++i) {
        std::printf("0x%08X\n", pi[static_cast<std::size_t>(i)]);
    }
    return pi[0] == 3 ? 0 : 1;
}
