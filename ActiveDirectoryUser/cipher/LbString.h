#pragma once

#include <string>

#include "LbCipher.h"

// Base64 and the string operations behind TLbBlowfish::EncryptString/DecryptString.
// Strings hold 8-bit bytes; their length (not a terminating zero) decides.

inline constexpr const char* kInvalidBase64Character = "Invalid Base64 Character";

// RFC 4648 Base64 with padding, one unbroken line; empty input gives an empty text.
std::string EncodeBase64(const std::string& input);

// Groups of four characters, each between '+' and 'z' (otherwise std::runtime_error
// "Invalid Base64 Character"). '=' counts as padding only in a group's third and fourth
// place and never ends the decoding. An incomplete last group gives the bytes its
// characters determine. Any other character of the range decodes as the value 127.
std::string DecodeBase64(const std::string& text);

// The stored text of an 8-bit text, and back. Decryption failures throw
// ECipherException("Invalid file format") or std::runtime_error("Invalid Base64 Character").
std::string BlowfishEncryptString(const std::string& text, const TKey128& key, TLbCipherMode mode);
std::string BlowfishDecryptString(const std::string& storedText, const TKey128& key,
                                  TLbCipherMode mode);
