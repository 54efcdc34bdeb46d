// rules.h: the rules number of this game, written into every daily replay and checked by
// every program that plays one back (the runner, the board, the page).
#pragma once
#include <cstdint>

// Raised by one whenever the same presses can play or look differently: the game's logic, the
// island generator, or art or text that reaches a picture. A daily file recorded under other
// rules is refused as such, never played as if it were this game (docs/releases.md says how
// to raise it and re-record tests/replays/daily-rules-N.qbr). A test-only build may give
// another number with QB_RULES_OVERRIDE; no release does.
#ifdef QB_RULES_OVERRIDE
constexpr uint32_t GameRules = QB_RULES_OVERRIDE;
#else
constexpr uint32_t GameRules = 1;
#endif
