// names.h: the players' names and their tokens, and the digests the board keeps.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// 1 to BoardNameMost (config.h) of letters, digits, space, '-', '_' and '.', not starting or ending with a space.
bool nameIsUsable(const std::string& name);
// The name as the board compares it: "Ann", "ann" and "ANN" are the same player, and so are
// "Ann Lee" and "Ann  Lee".
std::string nameKey(const std::string& name);
// A chosen token (hex digits) that is one short pattern repeated or a plain count.
bool tokenIsTrivial(const std::string& token);
// BoardNewTokenBytes random bytes as hex digits; false when the system has no randomness to give.
bool newToken(std::string& token);
std::string sha256Hex(const void* data, size_t size);
inline std::string sha256Hex(const std::string& text) { return sha256Hex(text.data(), text.size()); }
// Compares two digests in a time that does not depend on where they differ.
bool sameDigest(const std::string& a, const std::string& b);
