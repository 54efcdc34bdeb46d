// pad.h: a pad on a desktop: which of its buttons, hats and sticks press which logical buttons
// (the common layout, or the player's map file), finding one plugged in while the game runs,
// and letting go of everything when it is pulled out. The handheld reads its own buttons in
// input.cpp and never comes here.
#pragma once
#include <cstdint>
#include <string>

constexpr int PadButtons = 32;  // a map names pad buttons 0..31
constexpr int PadHats = 4;
constexpr int PadAxes = 8;
// A stick pushed past about a third of its full scale (32767) presses its direction.
constexpr int PadDeadZone = 10923;
// While no pad is open the joystick devices are looked at again this often (frames at 40/s).
constexpr int PadLookFrames = 80;

enum PadAxisUse { AxisUnused = 0, AxisHorizontal = 1, AxisVertical = 2 };

struct PadMap {
  int8_t buttons[PadButtons];  // the logical button each pad button presses, or -1
  bool hats[PadHats];          // hats that steer as the d-pad
  int8_t axes[PadAxes];        // PadAxisUse
  bool inverted[PadAxes];      // the axis reads the other way round
};

// The map in use; the common layout until loadPadMap reads a file.
extern PadMap padMap;
// The common layout (A 0, B 1, Back 6, Start 7; hat 0; left stick on axes 0 and 1).
PadMap commonPadMap();

// Reads the text of a map file into map (cleared first when the text has a usable line, left as
// it was otherwise). Returns one complaint line per bad line ("line N: ..."), or "" when none.
std::string readPadMap(const std::string& text, PadMap& map);
// Reads the player's map file into padMap, if there is one; complaints go to stderr.
void loadPadMap(const std::string& path);

// The calls of a desktop pad beyond the handheld's (input.h's joystickPort), so tests can
// stand in for the device.
struct PadPort {
  int (*hatCount)(void* handle);
  int (*hat)(void* handle, int index);  // SDL's hat bits: 1 up, 2 right, 4 down, 8 left
  int (*axisCount)(void* handle);
  int (*axis)(void* handle, int index);  // -32768..32767
  int (*opened)(int index);              // still open (a pad pulled out may say no)
  const char* (*name)(int index);  // none once its device is gone (SDL 1.2 looks at the device)
  void (*update)();                      // reads the open pads' new state
  void (*close)(void* handle);
  void (*rescan)();  // looks at the devices again, finding pads plugged in since
};
extern PadPort padPort;

// Run by updateButtons on the desktop: opens joystick 0 when there is one, sets padDown (and
// buttonHold) of each logical button it presses, and lets go of all of them when it is gone.
void readDesktopPad();
// Run by the game's loop after each frame's picture: while no pad is open, looks at the
// devices again every PadLookFrames calls.
void lookForPad();
// Forgets the open pad without closing it (tests start each case with none).
void forgetPad();
