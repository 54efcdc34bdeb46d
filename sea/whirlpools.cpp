// whirlpools.cpp: whirlpools.
#include "sea/whirlpools.h"

std::vector<std::unique_ptr<Whirlpool>> whirlpools;

void spawnWhirlpool() {}
void updateWhirlpools() {}
void whirlpoolsAct(Ship*) {}
