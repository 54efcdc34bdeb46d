// verdict.h: the runner's --verify --json line read as JSON, for the tests that run it.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "game/rules.h"

// The line as one object with its version (which names the build) set aside; a discarded value
// unless the output is exactly one line of one JSON object whose last member is a version text
// (tools compare two runners' lines with what follows "version" cut off).
inline nlohmann::ordered_json verdictOf(const std::string& out) {
  using Json = nlohmann::ordered_json;
  const Json none(Json::value_t::discarded);
  if (out.empty() || out.find('\n') != out.size() - 1) return none;
  Json verdict = Json::parse(out, nullptr, false);
  if (!verdict.is_object() || verdict.empty()) return none;
  auto last = std::prev(verdict.end());
  if (last.key() != "version" || !last->is_string()) return none;
  verdict.erase("version");
  return verdict;
}

// What a verdict should say, in the runner's order.
inline nlohmann::ordered_json verdictSaying(bool verified, const char* daily, bool gameOver,
                                            long long gold, long long frames,
                                            const std::string& hash) {
  nlohmann::ordered_json verdict;
  verdict["verified"] = verified;
  verdict["daily"] = daily ? nlohmann::ordered_json(daily) : nlohmann::ordered_json(nullptr);
  verdict["gameOver"] = gameOver;
  verdict["gold"] = gold;
  verdict["frames"] = frames;
  verdict["hash"] = hash;
  verdict["rules"] = GameRules;
  return verdict;
}
