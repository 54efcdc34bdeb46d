// input.cpp: keyboard and joystick folded into logical buttons; the vibration motor.
#include "platform/input.h"

#include <SDL.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/pad.h"

uint8_t buttonHold[13] = {};
uint8_t padDown[13] = {};
int rumbleFrames = 0;
int vibrationFd = -1;
// SDL 1.2 keeps the key array in static storage, so the pointer is valid before SDL_Init.
const uint8_t* keyState = SDL_GetKeyState(nullptr);

#ifdef QB_DESKTOP_CONTROLS
bool desktopControls = true;
#else
bool desktopControls = false;
#endif

static constexpr int VibrationRequestCode = int(0xC0050000u);
static constexpr int MotorOn = 0;
static constexpr int MotorOff = 1;

// Keyboard key of each logical button; the three extras follow key code 0.
static constexpr int buttonKeys[ButtonCount] = {
    SDLK_LALT, SDLK_LCTRL, SDLK_DOWN, SDLK_UP, SDLK_LEFT, SDLK_RIGHT,
    SDLK_SPACE, SDLK_RETURN, SDLK_ESCAPE, 0, 0, 0};
static_assert(sizeof buttonKeys / sizeof buttonKeys[0] == ButtonCount, "one key per button");
// A second key on the desktop, where many window managers take Alt (and some Ctrl): Z and X.
static constexpr int NoKey = -1;
static constexpr int desktopKeys[ButtonCount] = {
    SDLK_z, SDLK_x, NoKey, NoKey, NoKey, NoKey, NoKey, NoKey, NoKey, NoKey, NoKey, NoKey};

// Logical button of each joystick button 0..11; 12 is the spare slot nothing reads.
static constexpr int joystickButtons[12] = {
    12, ButtonSecondary, ButtonPrimary, 12, 12, 12,
    ButtonDown, ButtonLeft, ButtonUp, ButtonRight, ButtonEscape, ButtonStart};

static int realJoystickCount() { return SDL_NumJoysticks(); }
static void* realJoystickOpen(int index) { return SDL_JoystickOpen(index); }
static int realJoystickButtonCount(void* handle) {
  return SDL_JoystickNumButtons(static_cast<SDL_Joystick*>(handle));
}
static int realJoystickButton(void* handle, int index) {
  return SDL_JoystickGetButton(static_cast<SDL_Joystick*>(handle), index);
}
JoystickPort joystickPort = {realJoystickCount, realJoystickOpen, realJoystickButtonCount,
                             realJoystickButton};

static int realVibrationRequest(int fd, unsigned long request, int value) {
  return ioctl(fd, request, value);
}
int (*vibrationRequest)(int fd, unsigned long request, int value) = realVibrationRequest;

static void* joystick = nullptr;

static bool keyDown(int button) {
  if (keyState[buttonKeys[button]]) return true;
  return desktopControls && desktopKeys[button] != NoKey && keyState[desktopKeys[button]];
}

static bool screensRead(int button) { return (ButtonsRead >> button) & 1u; }

static bool down(int button) { return padDown[button] != 0 || keyDown(button); }

bool buttonHeld(int button) { return screensRead(button) && down(button); }

bool buttonReleased(int button) {
  return screensRead(button) && buttonHold[button] != 0 && padDown[button] == 0 && !keyDown(button);
}

void requestRumble(int frames) {
  if (rumbleFrames < frames) rumbleFrames = frames;
}

uint16_t heldButtons() {
  uint16_t held = 0;
  // Every button down is kept, read or not, so a replay holds what the player pressed.
  for (int b = 0; b < ButtonCount; b++)
    if (down(b)) held = uint16_t(held | 1u << b);
  return held;
}

// A release is a frame without the button after one with it, whether the key or the joystick
// held it, so keys alone replay every hold and release the screens saw.
static int noJoystick() { return 0; }
static uint8_t fedKeys[SDLK_LAST] = {};

void feedButtons(uint16_t held) {
  keyState = fedKeys;
  joystickPort.count = noJoystick;
  for (int b = 0; b < ButtonCount; b++) fedKeys[buttonKeys[b]] = 0;
  // The three extras share key 0: any of them holds all three (the game reads none of them).
  for (int b = 0; b < ButtonCount; b++)
    if (held & (1u << b)) fedKeys[buttonKeys[b]] = 1;
}

void updateButtons() {
  for (int b = 0; b < ButtonCount; b++) {
    if (keyDown(b))
      buttonHold[b] = 1;
    else if (buttonHold[b])
      buttonHold[b]--;
  }
  if (desktopControls) {
    readDesktopPad();
    return;
  }
  if (joystickPort.count() > 0) {
    joystick = joystickPort.open(0);
    if (joystick) {
      int count = joystickPort.buttonCount(joystick);
      for (int i = 0; i < 12 && i < count; i++) {
        int b = joystickButtons[i];
        if (joystickPort.button(joystick, i) == 1) {
          padDown[b] = 2;
          buttonHold[b] = 2;
        } else {
          padDown[b] = 0;
        }
      }
    }
  }
}

void updateVibration() {
  if (rumbleFrames > 0) rumbleFrames--;
  if (vibrationFd > 0)
    vibrationRequest(vibrationFd, (unsigned long)(unsigned)VibrationRequestCode,
                     rumbleFrames > 0 ? MotorOn : MotorOff);
}

void openVibration(const char* path) { vibrationFd = open(path, O_RDWR); }

void closeVibration() {
  if (vibrationFd > 0) {
    vibrationRequest(vibrationFd, (unsigned long)(unsigned)VibrationRequestCode, MotorOff);
    close(vibrationFd);
  }
  vibrationFd = -1;
}
