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

// True while the button is down (keyboard live, joystick as of the last update).
bool buttonHeld(int button);
// True in the one frame after the button was let go.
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
