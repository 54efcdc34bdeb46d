// script.cpp: every word the characters say and the title menu's labels, compiled in.
// Row r of the two speaker tables is said by Speaker r + 1, so a random row also picks the
// portrait and the voice. The dialogue box lays out pages from these exact characters.
#include "screens/script.h"

// Said when a set of islands begins, unless it is the very first one of a new player.
const char* const greetingLines[4][4] = {
    {  // Captain
        "Let's get this bread!",
        "Who's ready to get some booty?",
        "Don't forget to follow @quobb on Twitter!",
        "This looks like a great place to ferry some cargo... Let's go!",
    },
    {  // HornedPirate
        "Forum bardos yarvin gord. Dralorus svenda dir monka selm!!",
        "Arg!!!!!!!\nDarmanada bakvardian breg banamuke. Sletvum algona!",
        "Grarrr!! Et harum quidem rerum facilis est et expedita distinctio.",
        "Dram lubber, endt heir agor- Ho, ho, ho!!!",
    },
    {  // BlondPirate
        "These waters do be mine. If ye be seein' me fleet, ye best flee, seeing it be the last "
        "sea ye see.",
        "I'll be seein' to it that ye walk the plank for entering me waters.",
        "Avast ye and yield, yest ye walk me plank!",
        "Hand over ye goods or face the keelhaul!",
    },
    {  // MonoclePirate
        "The pirate's code says that what's good is gold, but I must say that isn't enough, "
        "truth be told.",
        "You expect to survive in this bay with that ship? I must say, that is most humorous...",
        "Oh, blimey... It appears there's another skull for my coffer...",
        "Shiver me timbers... What a magnifigant ship; Shame I must destroy it.",
    },
};

// Said over the frozen sea when the ship is lost without a new high score.
const char* const lossLines[4][2] = {
    {  // Captain
        "You've destroyed my only ship!!",
        "I knew I should have hired someone else!!",
    },
    {  // HornedPirate
        "Gargalos makdor! Hra, hra, hra!!",
        "Jasvgad, jindo bara! Hra, hra, hra!!",
    },
    {  // BlondPirate
        "Down to the bottom of the waters ye sink!",
        "Ho, ho- Me cutlass still be sheathed, yet ye body be spoiled!",
    },
    {  // MonoclePirate
        "Oh, someone should really clean up this mess...",
        "Oh, we merely meant to plunder your vessel, not destroy your entire craft.\nPitty.",
    },
};

// The captain, on the fifth sale of a set of islands.
const char* const levelDoneLines[5] = {
    "Let's get out of here! New adventures await!",
    "That's the last deposit! Let's move to the next set of islands!",
    "Awesome job! Let's get to the next set of islands.",
    "Great job! I'm ready to leave this place.",
    "Let's lose these pirates and make our way to the next set of islands.",
};

// The captain's instructions: eight lines, each newline ending a line of the box early.
const char* const instructionsText =
    "Ahoy!\n"
    "Welcome to these high seas!\n"
    "I've brought you aboard to help me navigate these dangerous waters to transport cargo.\n"
    "Navigate to active ports (with grey markers) to collect cargo or repair the ship, but "
    "watch out for whirlpools and pirates.\n"
    "The cargo is sold at ports with gold markers. The more cargo you sell at once, the more "
    "gold we will get!\n"
    "Do this 5 times to move to a new, more dangerous set of islands!\n"
    "Check your map frequently with the Start button and blow the pirates to smithereens "
    "with the A and B buttons.\n"
    "If we run out of cannonballs, we can pick more up by finding floating barrels.";

const char* const menuLabels[5] = {"Play", "Instructions", "Credits", "Music", "SFX"};
