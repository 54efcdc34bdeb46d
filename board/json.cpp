// json.cpp: reading the runner's flat JSON object and writing JSON strings safely.
#include "json.h"

#include <cctype>
#include <cstdlib>

// Reads one flat JSON object in a single left-to-right pass and writes strings back out as JSON.
// parseFlatJson drives a Reader, whose position only moves forward, and stores each value as text
// with a one-letter kind. The typed getters check that kind before converting, so a quoted "5" is
// no integer, and they leave the caller's value alone when they return false. In the other
// direction jsonString escapes text and jsonError wraps it.
bool JsonObject::getString(const std::string& key, std::string& value) const {
  auto it = members.find(key);
  if (it == members.end() || it->second.first != 's') return false;
  value = it->second.second;
  return true;
}

bool JsonObject::getInt(const std::string& key, int64_t& value) const {
  auto it = members.find(key);
  if (it == members.end() || it->second.first != 'n') return false;
  const std::string& text = it->second.second;
  char* end = nullptr;
  long long number = std::strtoll(text.c_str(), &end, 10);
  // The whole text must be consumed: the parser lets a lone "-" through as a number, and it is
  // refused here.
  if (end != text.c_str() + text.size() || text.empty()) return false;
  value = number;
  return true;
}

bool JsonObject::getBool(const std::string& key, bool& value) const {
  auto it = members.find(key);
  if (it == members.end() || it->second.first != 'b') return false;
  value = it->second.second == "true";
  return true;
}

namespace {

// A cursor over text it only refers to, so the text must outlive it. A failed call may already
// have moved the cursor, so callers give up on a false from take or string.
struct Reader {
  const std::string& text;
  size_t at = 0;
  void space() {
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) at++;
  }
  bool take(char c) {
    space();
    if (at < text.size() && text[at] == c) {
      at++;
      return true;
    }
    return false;
  }
  // Matches at the cursor itself without skipping space, so the caller calls space() first; on a
  // mismatch the cursor stays, which lets several words be tried in turn.
  bool word(const char* w) {
    size_t n = std::char_traits<char>::length(w);
    if (text.compare(at, n, w) != 0) return false;
    at += n;
    return true;
  }
  // Appends the unescaped text to out, which should start empty. Raw control bytes, unknown
  // escapes and a missing closing quote are refused; bytes from 0x80 up are copied unchecked.
  bool string(std::string& out) {
    if (!take('"')) return false;
    while (at < text.size()) {
      char c = text[at++];
      if (c == '"') return true;
      if (static_cast<unsigned char>(c) < 0x20) return false;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (at >= text.size()) return false;
      char e = text[at++];
      switch (e) {
        case '"': case '\\': case '/': out += e; break;
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'u': {
          if (at + 4 > text.size()) return false;
          unsigned code = static_cast<unsigned>(std::strtoul(text.substr(at, 4).c_str(), nullptr, 16));
          at += 4;
          if (code < 0x80) {
            out += static_cast<char>(code);
          } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
          } else {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
          }
          break;
        }
        default: return false;
      }
    }
    return false;
  }
};

}  // namespace

// False can leave object with the members read before the fault, so use it only after true.
// Nothing but space may follow the closing brace.
bool parseFlatJson(const std::string& text, JsonObject& object) {
  Reader r{text};
  if (!r.take('{')) return false;
  if (r.take('}')) {
    r.space();
    return r.at == text.size();
  }
  do {
    std::string key;
    r.space();
    if (!r.string(key) || !r.take(':')) return false;
    r.space();
    std::pair<char, std::string> value;
    if (r.at < text.size() && text[r.at] == '"') {
      value.first = 's';
      if (!r.string(value.second)) return false;
    } else if (r.word("true")) {
      value = {'b', "true"};
    } else if (r.word("false")) {
      value = {'b', "false"};
    } else if (r.word("null")) {
      value = {'z', ""};
    } else {
      // Takes an optional minus and digits only. For 1.5 the value stops at the point, and the
      // text is then refused because neither a comma nor a brace follows.
      size_t from = r.at;
      if (r.at < text.size() && text[r.at] == '-') r.at++;
      while (r.at < text.size() && std::isdigit(static_cast<unsigned char>(text[r.at]))) r.at++;
      if (r.at == from) return false;
      value = {'n', text.substr(from, r.at - from)};
    }
    // A repeated key keeps its last value.
    object.members[key] = value;
  } while (r.take(','));
  if (!r.take('}')) return false;
  r.space();
  return r.at == text.size();
}

std::string jsonString(const std::string& text) {
  std::string out = "\"";
  for (size_t i = 0; i < text.size(); i++) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7F) {
      static const char hex[] = "0123456789abcdef";
      out += "\\u00";
      out += hex[c >> 4];
      out += hex[c & 15];
    } else if (c == '<' || c == '>' || c == '&') {
      // Safe even if a page ever puts the answer inside a script.
      out += c == '<' ? "\\u003c" : c == '>' ? "\\u003e" : "\\u0026";
    } else if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      // Copy one whole UTF-8 sequence, or U+FFFD for a broken one.
      int extra = c >= 0xF0 && c < 0xF5 ? 3 : c >= 0xE0 ? 2 : c >= 0xC2 ? 1 : -1;
      // The chain above gives bytes from 0xF5 up a length of 2, so they are marked broken here.
      if (c >= 0xF5) extra = -1;
      // The last byte of the sequence must lie inside the text, so one cut off at the end is
      // broken and the loop never reads past it.
      bool whole = extra > 0 && i + extra < text.size() + 0;
      for (int k = 1; whole && k <= extra; k++)
        whole = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
      if (whole) {
        out.append(text, i, static_cast<size_t>(extra) + 1);
        i += static_cast<size_t>(extra);
      } else {
        // Only the lead byte is replaced and the next is judged afresh: E2 82 followed by A gives
        // two U+FFFD and then A.
        out += "\xEF\xBF\xBD";
      }
    }
  }
  return out + "\"";
}

std::string jsonError(const std::string& sentence) {
  return "{\"error\": " + jsonString(sentence) + "}\n";
}
