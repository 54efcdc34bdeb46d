// json.h: the little JSON the board speaks: flat objects read from the runner, and text
// written into its answers.
#pragma once
#include <cstdint>
#include <map>
#include <string>

struct JsonObject {
  // Each member's value as written: strings unquoted and unescaped, others as their text.
  std::map<std::string, std::pair<char, std::string>> members;  // kind: s(tring) n b(ool) z(null)
  bool getString(const std::string& key, std::string& value) const;
  bool getInt(const std::string& key, int64_t& value) const;
  bool getBool(const std::string& key, bool& value) const;
};

// One object of strings, integers, true, false and null (no nesting); false otherwise.
bool parseFlatJson(const std::string& text, JsonObject& object);

// text as a JSON string, quotes included; bytes that are not UTF-8 become U+FFFD.
std::string jsonString(const std::string& text);
// {"error": "sentence"}
std::string jsonError(const std::string& sentence);
