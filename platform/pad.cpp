// pad.cpp: a desktop pad read into the logical buttons through the common layout or the
// player's map file; pads plugged in and pulled out while the game runs.
#include "platform/pad.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/input.h"

#ifdef QB_DESKTOP_CONTROLS
#include <SDL.h>
#endif

// A map that presses nothing.
static PadMap emptyPadMap() {
  PadMap map;
  std::memset(map.buttons, -1, sizeof map.buttons);
  std::memset(map.hats, 0, sizeof map.hats);
  std::memset(map.axes, AxisUnused, sizeof map.axes);
  std::memset(map.inverted, 0, sizeof map.inverted);
  return map;
}

PadMap commonPadMap() {
  PadMap map = emptyPadMap();
  // The order Linux gives XInput-style pads: A 0, B 1, X 2, Y 3, LB 4, RB 5, Back 6, Start 7.
  map.buttons[0] = ButtonPrimary;
  map.buttons[1] = ButtonSecondary;
  map.buttons[6] = ButtonEscape;
  map.buttons[7] = ButtonStart;
  map.hats[0] = true;
  map.axes[0] = AxisHorizontal;
  map.axes[1] = AxisVertical;
  return map;
}

PadMap padMap = commonPadMap();

// --- the map file ------------------------------------------------------------------------------

static const struct {
  const char* name;
  int button;
} buttonNames[] = {
    {"a", ButtonPrimary}, {"b", ButtonSecondary}, {"start", ButtonStart},
    {"escape", ButtonEscape}, {"up", ButtonUp}, {"down", ButtonDown},
    {"left", ButtonLeft}, {"right", ButtonRight},
};

static std::string lowered(std::string word) {
  for (char& c : word)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return word;
}

static std::vector<std::string> words(const std::string& text) {
  std::vector<std::string> found;
  std::istringstream in(text);
  std::string word;
  while (in >> word) found.push_back(lowered(word));
  return found;
}

// A decimal number below limit, or -1.
static int smallNumber(const std::string& word, int limit) {
  if (word.empty() || word.size() > 2) return -1;
  int value = 0;
  for (char c : word) {
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
  }
  return value < limit ? value : -1;
}

// Reads one line into map. Returns "" when it is used or says nothing (blank, # comment), else
// what is wrong with it.
static std::string readPadLine(const std::string& line, PadMap& map, bool& used) {
  used = false;
  const std::string text = line.substr(0, line.find('#'));
  if (words(text).empty()) return "";
  const size_t equals = text.find('=');
  if (equals == std::string::npos)
    return "no \"=\" (button N = A|B|Start|Escape|Up|Down|Left|Right, hat N = dpad, "
           "axis N = horizontal|vertical [inverted])";
  const std::vector<std::string> left = words(text.substr(0, equals));
  const std::vector<std::string> right = words(text.substr(equals + 1));
  if (left.size() != 2 || (left[0] != "button" && left[0] != "hat" && left[0] != "axis"))
    return "the left side is not \"button N\", \"hat N\" or \"axis N\"";
  const int limit = left[0] == "button" ? PadButtons : left[0] == "hat" ? PadHats : PadAxes;
  const int number = smallNumber(left[1], limit);
  if (number < 0) return left[0] + " \"" + left[1] + "\": a number from 0 to " +
                         std::to_string(limit - 1) + " is needed";
  if (left[0] == "button") {
    if (right.size() == 1)
      for (const auto& name : buttonNames)
        if (right[0] == name.name) {
          map.buttons[number] = int8_t(name.button);
          used = true;
          return "";
        }
    return "a button presses one of A, B, Start, Escape, Up, Down, Left, Right";
  }
  if (left[0] == "hat") {
    if (right.size() != 1 || right[0] != "dpad") return "a hat can only be \"dpad\"";
    map.hats[number] = true;
    used = true;
    return "";
  }
  const bool inverted = right.size() == 2 && right[1] == "inverted";
  if ((right.size() != 1 && !inverted) ||
      (right[0] != "horizontal" && right[0] != "vertical"))
    return "an axis is \"horizontal\" or \"vertical\", perhaps followed by \"inverted\"";
  map.axes[number] = int8_t(right[0] == "horizontal" ? AxisHorizontal : AxisVertical);
  map.inverted[number] = inverted;
  used = true;
  return "";
}

std::string readPadMap(const std::string& text, PadMap& map) {
  PadMap fromFile = emptyPadMap();
  bool anyUsed = false;
  std::string complaints;
  std::istringstream in(text);
  std::string line;
  for (int number = 1; std::getline(in, line); number++) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    bool used;
    const std::string fault = readPadLine(line, fromFile, used);
    anyUsed = anyUsed || used;
    if (!fault.empty())
      complaints += "line " + std::to_string(number) + ": \"" + line + "\" ignored: " + fault + "\n";
  }
  if (anyUsed) map = fromFile;
  return complaints;
}

void loadPadMap(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return;
  std::ostringstream text;
  // A map is a few lines; anything past 64 KiB is no map of ours.
  std::vector<char> bytes(65536);
  in.read(bytes.data(), std::streamsize(bytes.size()));
  text.write(bytes.data(), in.gcount());
  const std::string complaints = readPadMap(text.str(), padMap);
  std::istringstream lines(complaints);
  std::string line;
  while (std::getline(lines, line))
    std::fprintf(stderr, "quillbrine: %s %s\n", path.c_str(), line.c_str());
}

// --- the device ----------------------------------------------------------------------------------

#ifdef QB_DESKTOP_CONTROLS
static SDL_Joystick* handleOf(void* handle) { return static_cast<SDL_Joystick*>(handle); }
static int realHatCount(void* h) { return SDL_JoystickNumHats(handleOf(h)); }
static int realHat(void* h, int i) { return SDL_JoystickGetHat(handleOf(h), i); }
static int realAxisCount(void* h) { return SDL_JoystickNumAxes(handleOf(h)); }
static int realAxis(void* h, int i) { return SDL_JoystickGetAxis(handleOf(h), i); }
static int realOpened(int index) { return SDL_JoystickOpened(index); }
static const char* realName(int index) { return SDL_JoystickName(index); }
static void realUpdate() { SDL_JoystickUpdate(); }
static void realClose(void* h) { SDL_JoystickClose(handleOf(h)); }
// SDL 1.2 counts its joysticks only when its joystick part starts, so it is started again.
static void realRescan() {
  SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
  SDL_InitSubSystem(SDL_INIT_JOYSTICK);
}
PadPort padPort = {realHatCount, realHat,    realAxisCount, realAxis, realOpened,
                   realName,     realUpdate, realClose,     realRescan};
#else
// A build without desktop pads has no such device.
static int none(void*) { return 0; }
static int noneAt(void*, int) { return 0; }
static int notOpened(int) { return 0; }
static const char* noName(int) { return nullptr; }
static void nothing() {}
static void closeNothing(void*) {}
PadPort padPort = {none, noneAt, none, noneAt, notOpened, noName, nothing, closeNothing, nothing};
#endif

static void* pad = nullptr;
static int framesToLook = PadLookFrames;
// Set when a pad went away while SDL still counts it: it is opened again only after the next
// look at the devices (or once SDL counts none), not closed and opened every frame.
static bool padWaits = false;

void forgetPad() {
  pad = nullptr;
  framesToLook = PadLookFrames;
  padWaits = false;
}

// What the pad said of itself when it was opened: a sign it only gives while it is there counts
// only if it gave it then.
static bool saidOpened = false;
static bool saidName = false;

// A pad pulled out: SDL's count drops, the handle is no longer open, it cannot say what it has,
// or its device is gone. SDL 1.2 on Linux shows only the last: it keeps counting the pad and
// keeps its last state, but asking its name opens the device again (a few microseconds).
static bool padGone() {
  return joystickPort.count() < 1 || (saidOpened && !padPort.opened(0)) ||
         (saidName && !padPort.name(0)) || joystickPort.buttonCount(pad) < 0 ||
         padPort.hatCount(pad) < 0 || padPort.axisCount(pad) < 0;
}

static void closeIfGone() {
  padPort.update();
  if (!padGone()) return;
  padPort.close(pad);
  pad = nullptr;
  padWaits = true;
  // Whatever it held is let go, as if the player had let go of it.
  std::memset(padDown, 0, sizeof padDown);
}

static int smaller(int a, int b) { return a < b ? a : b; }

void readDesktopPad() {
  if (pad) closeIfGone();
  if (!pad) {
    const int count = joystickPort.count();
    if (count < 1) padWaits = false;
    if (count < 1 || padWaits) return;
    pad = joystickPort.open(0);
    if (!pad) {
      padWaits = true;
      return;
    }
    saidOpened = padPort.opened(0) != 0;
    saidName = padPort.name(0) != nullptr;
    closeIfGone();
    if (!pad) return;
  }
  bool down[ButtonCount] = {};
  const int buttons = smaller(joystickPort.buttonCount(pad), PadButtons);
  for (int i = 0; i < buttons; i++)
    if (padMap.buttons[i] >= 0 && joystickPort.button(pad, i) == 1) down[padMap.buttons[i]] = true;
  const int hats = smaller(padPort.hatCount(pad), PadHats);
  for (int i = 0; i < hats; i++) {
    if (!padMap.hats[i]) continue;
    const int bits = padPort.hat(pad, i);
    if (bits & 1) down[ButtonUp] = true;
    if (bits & 2) down[ButtonRight] = true;
    if (bits & 4) down[ButtonDown] = true;
    if (bits & 8) down[ButtonLeft] = true;
  }
  const int axes = smaller(padPort.axisCount(pad), PadAxes);
  for (int i = 0; i < axes; i++) {
    if (padMap.axes[i] == AxisUnused) continue;
    int value = padPort.axis(pad, i);
    if (padMap.inverted[i]) value = -value;
    const bool across = padMap.axes[i] == AxisHorizontal;
    if (value <= -PadDeadZone) down[across ? ButtonLeft : ButtonUp] = true;
    if (value >= PadDeadZone) down[across ? ButtonRight : ButtonDown] = true;
  }
  for (int b = 0; b < ButtonCount; b++) {
    if (down[b]) {
      padDown[b] = 2;
      buttonHold[b] = 2;
    } else {
      padDown[b] = 0;
    }
  }
}

void lookForPad() {
  if (pad || --framesToLook > 0) return;
  framesToLook = PadLookFrames;
  padPort.rescan();
  padWaits = false;
}
