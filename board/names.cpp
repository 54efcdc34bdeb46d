// names.cpp: which names the board takes, the tokens that hold them, and SHA-256.
#include "names.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <sys/random.h>

#include <cstring>

#include "config.h"

bool nameIsUsable(const std::string& name) {
  if (name.empty() || name.size() > BoardNameMost || name.front() == ' ' || name.back() == ' ') return false;
  for (char c : name) {
    bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    bool digit = c >= '0' && c <= '9';
    if (!letter && !digit && c != ' ' && c != '-' && c != '_' && c != '.') return false;
  }
  return true;
}

// Runs of spaces are one: "Ann  Lee" looks like "Ann Lee" on a page, so it is the same name.
std::string nameKey(const std::string& name) {
  std::string key;
  for (char c : name) {
    if (c == ' ' && !key.empty() && key.back() == ' ') continue;
    key += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return key;
}

// A token anyone could guess holds nothing: one digit repeated, or a short pattern repeated
// ("0000...", "abab...", "0123456789abcdef" again and again), or a plain count up or down.
bool tokenIsTrivial(const std::string& token) {
  std::string t = token;
  for (char& c : t)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  for (size_t period = 1; period <= 16 && period < t.size(); period++) {
    bool repeats = true;
    for (size_t i = period; i < t.size() && repeats; i++) repeats = t[i] == t[i - period];
    if (repeats) return true;
  }
  static const char digits[] = "0123456789abcdef";
  for (int step : {1, -1}) {
    bool counts = true;
    for (size_t i = 1; i < t.size() && counts; i++) {
      const char* a = strchr(digits, t[i - 1]);
      const char* b = strchr(digits, t[i]);
      counts = a && b && *a && *b && ((b - a) - step) % 16 == 0;
    }
    if (counts) return true;
  }
  return false;
}

static std::string hex(const unsigned char* bytes, size_t size) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < size; i++) {
    out += digits[bytes[i] >> 4];
    out += digits[bytes[i] & 15];
  }
  return out;
}

bool newToken(std::string& token) {
  unsigned char bytes[BoardNewTokenBytes];
  size_t got = 0;
  while (got < sizeof bytes) {
    ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n <= 0) return false;
    got += static_cast<size_t>(n);
  }
  token = hex(bytes, sizeof bytes);
  return true;
}

std::string sha256Hex(const void* data, size_t size) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(data, size, digest, &length, EVP_sha256(), nullptr);
  return hex(digest, length);
}

bool sameDigest(const std::string& a, const std::string& b) {
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}
