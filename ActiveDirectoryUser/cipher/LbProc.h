#pragma once

#include <iosfwd>

#include "LbCipher.h"

// Stream routines. The block count comes from the input's total size, reading starts at
// its current position; the input must therefore be seekable. Failures throw
// ECipherException("Invalid file format"); output written before a failure stays.

// Electronic code book: every block on its own; the last block carries the count of the
// text's remaining bytes in its byte 7.
void EncipherStreamECB(std::istream& input, std::ostream& output, const TKey128& key, bool encrypt);

// Block chaining behind an initial block made from the millisecond clock.
void EncipherStreamCBC(std::istream& input, std::ostream& output, const TKey128& key, bool encrypt);
