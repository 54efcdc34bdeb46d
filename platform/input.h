// input.h: the twelve logical buttons folded from keyboard and joystick 0, their hold
// counters, and the vibration motor's frame countdown. Updated once per frame by the loop.
// The handheld reads joystick 0 as its own buttons; a desktop reads it as a pad (pad.h) and
// also takes Z and X for A and B.
#pragma once
#include <cstdint>

enum Button {
  ButtonPrimary = 0,    // A
  ButtonSecondary = 1,  // B
  ButtonDown = 2,
  ButtonUp = 3,
  ButtonLeft = 4,
  ButtonRight = 5,
  ButtonSpace = 6,
  ButtonStart = 7,
  ButtonEscape = 8,
  ButtonExtra1 = 9,
  ButtonExtra2 = 10,
  ButtonExtra3 = 11,
  ButtonCount = 12
};

// The buttons the screens read: A, B, the four arrows and Start. buttonHeld and buttonReleased
// answer false for every other, so a screen that needs one more adds it here, and whatever
// counts a replay's play (the board's copy check) counts exactly these.
constexpr uint16_t ButtonsRead = 1u << ButtonPrimary | 1u << ButtonSecondary | 1u << ButtonDown |
                                 1u << ButtonUp | 1u << ButtonLeft | 1u << ButtonRight |
                                 1u << ButtonStart;

// True while the button is down (keyboard live, joystick as of the last update); false for a
// button outside ButtonsRead.
bool buttonHeld(int button);
// True in the one frame after the button was let go; false for a button outside ButtonsRead.
bool buttonReleased(int button);
// Keeps the motor on for n - 1 frames unless a longer rumble is already running.
void requestRumble(int frames);

// The twelve buttons as the screens see them now, bit b for button b: what a replay keeps.
uint16_t heldButtons();
// Playing a replay: from the first call on the buttons are exactly those given, once before
// each frame; the keyboard and the joystick are no longer read.
void feedButtons(uint16_t held);

// Run by the main loop after the dispatcher, in this order.
void updateButtons();
void updateVibration();

// Opens the vibration device (read-write); absent device leaves vibrationFd at -1.
void openVibration(const char* path);
// Motor off once more and the device closed; run at shutdown.
void closeVibration();

extern uint8_t buttonHold[13];
extern uint8_t padDown[13];
extern int rumbleFrames;
extern int vibrationFd;
// SDL's keyboard state array (indexed by key code); tests may point it at their own array.
extern const uint8_t* keyState;

// True on a desktop build, false on the handheld's (tests may switch it).
extern bool desktopControls;

// Seams in front of the devices, so tests can stand in for them.
struct JoystickPort {
  int (*count)();
  void* (*open)(int index);
  int (*buttonCount)(void* handle);
  int (*button)(void* handle, int index);
};
extern JoystickPort joystickPort;
extern int (*vibrationRequest)(int fd, unsigned long request, int value);
