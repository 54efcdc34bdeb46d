// whirlpools.h: whirlpools that appear on open water, pull ships in, spin and damage them.
#pragma once
#include <memory>
#include <vector>

struct Ship;

struct Whirlpool {
  int life;
  int x;
  int y;
};

extern std::vector<std::unique_ptr<Whirlpool>> whirlpools;

void spawnWhirlpool();
void updateWhirlpools();
void whirlpoolsAct(Ship* ship);
