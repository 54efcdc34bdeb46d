// web_sdl.cpp: the few SDL 1.2 and SDL_mixer 1.2 calls the platform code makes, done for the
// browser (and for Node, where the headless runner runs): a key array fed by the page, no
// joystick, file streams over the C library, WAV sounds handed to the page's Web Audio (or,
// in the page, the sounds it makes itself).
#include "platform/web_sdl.h"

#include <SDL_mixer.h>
#include <emscripten.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

// Emscripten's SDL numbers keys from scan codes; SDLK_LAST lies above all of them.
static Uint8 webKeys[SDLK_LAST];

extern "C" {

// Emscripten's own SDL_Init listens on the document and allocates its key array only then,
// and SDL_GetKeyState would hand out that array before it exists: the page drives the keys.
int SDL_Init(Uint32) { return 0; }
void SDL_Quit(void) {}
Uint8* SDL_GetKeyState(int* numkeys) {
  if (numkeys) *numkeys = SDLK_LAST;
  return webKeys;
}

// The page's key listener: code is an SDL key code of this build.
EMSCRIPTEN_KEEPALIVE void webKeyEvent(int code, int down) {
  if (code >= 0 && code < SDLK_LAST) webKeys[code] = down ? 1 : 0;
}
EMSCRIPTEN_KEEPALIVE int webKeyCode(int button) {
  // Same keys as the desktop game: A, B, Up, Down, Left, Right, Start, Space, Escape.
  static const int codes[] = {SDLK_LALT, SDLK_LCTRL, SDLK_UP,    SDLK_DOWN,  SDLK_LEFT,
                              SDLK_RIGHT, SDLK_RETURN, SDLK_SPACE, SDLK_ESCAPE};
  return button >= 0 && button < int(sizeof codes / sizeof codes[0]) ? codes[button] : -1;
}

// No joystick in a page: the buttons come from the keyboard alone.
int SDL_NumJoysticks(void) { return 0; }
SDL_Joystick* SDL_JoystickOpen(int) { return nullptr; }
int SDL_JoystickNumButtons(SDL_Joystick*) { return 0; }
Uint8 SDL_JoystickGetButton(SDL_Joystick*, int) { return 0; }

// A file stream is the whole file read at once; only the mixer below reads it.
struct FileBytes {
  std::vector<unsigned char> bytes;
  int promised = 0;   // the page's number for a sound it makes itself (web/sounds.js)
};

// A sound file not in data/ may be one the page makes itself: its sound number, else 0.
static int promisedSound(const char* file) {
  return EM_ASM_INT({
    var audio = Module["qbAudio"];
    return audio && audio.promise ? audio.promise(UTF8ToString($0)) : 0;
  }, file);
}

static bool readWholeFile(const char* path, std::vector<unsigned char>& out) {
  FILE* file = std::fopen(path, "rb");
  if (!file) return false;
  // The music files run to a few megabytes: one allocation of the right size.
  if (std::fseek(file, 0, SEEK_END) == 0) {
    long size = std::ftell(file);
    if (size > 0) out.reserve(size_t(size));
    std::rewind(file);
  }
  unsigned char chunk[4096];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) out.insert(out.end(), chunk, chunk + n);
  std::fclose(file);
  return true;
}

static int closeStream(SDL_RWops* stream) {
  delete static_cast<FileBytes*>(stream->hidden.unknown.data1);
  delete stream;
  return 0;
}

SDL_RWops* SDL_RWFromFile(const char* file, const char*) {
  FileBytes* data = new FileBytes;
  if (!readWholeFile(file, data->bytes) && !(data->promised = promisedSound(file))) {
    delete data;
    return nullptr;
  }
  SDL_RWops* stream = new SDL_RWops();
  stream->close = closeStream;
  stream->hidden.unknown.data1 = data;
  return stream;
}

// The sounds reach the mixer as the bytes that were checked (effects) and as the checked file
// (music, read whole here).
static SDL_RWops* streamOver(FileBytes* data) {
  SDL_RWops* stream = new SDL_RWops();
  stream->close = closeStream;
  stream->hidden.unknown.data1 = data;
  return stream;
}

SDL_RWops* SDL_RWFromConstMem(const void* mem, int size) {
  FileBytes* data = new FileBytes;
  const unsigned char* bytes = static_cast<const unsigned char*>(mem);
  data->bytes.assign(bytes, bytes + size);
  return streamOver(data);
}

SDL_RWops* SDL_RWFromFP(void* fp, SDL_bool autoclose) {
  FILE* file = static_cast<FILE*>(fp);
  FileBytes* data = new FileBytes;
  unsigned char chunk[4096];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0)
    data->bytes.insert(data->bytes.end(), chunk, chunk + n);
  if (autoclose) std::fclose(file);
  return streamOver(data);
}

// ---- the mixer: WAV files decoded here, played by the page (see web/pre.js) ----

struct _Mix_Music {
  int sound;
};

// Hands 16-bit PCM to the page; returns its sound number, or 0 when there is no page (Node).
static int sendSound(const std::vector<unsigned char>& wav) {
  // RIFF header, then chunks; "fmt " gives channels and rate, "data" the samples.
  if (wav.size() < 12 || std::memcmp(wav.data(), "RIFF", 4) != 0 ||
      std::memcmp(wav.data() + 8, "WAVE", 4) != 0)
    return 0;
  int channels = 0, rate = 0, bits = 0;
  size_t at = 12;
  while (at + 8 <= wav.size()) {
    const unsigned char* c = wav.data() + at;
    size_t size = size_t(c[4]) | size_t(c[5]) << 8 | size_t(c[6]) << 16 | size_t(c[7]) << 24;
    if (size > wav.size() - at - 8) size = wav.size() - at - 8;
    if (std::memcmp(c, "fmt ", 4) == 0 && size >= 16) {
      channels = c[10] | c[11] << 8;
      rate = c[12] | c[13] << 8 | c[14] << 16 | c[15] << 24;
      bits = c[22] | c[23] << 8;
    } else if (std::memcmp(c, "data", 4) == 0) {
      if (bits != 16 || channels < 1 || channels > 2 || rate <= 0) return 0;
      int frames = int(size / size_t(2 * channels));
      return EM_ASM_INT({
        var audio = Module["qbAudio"];
        return audio ? audio.load($0, $1, $2, $3) : 0;
      }, c + 8, frames, channels, rate);
    }
    at += 8 + size + (size & 1);
  }
  return 0;
}

int Mix_OpenAudio(int, Uint16, int, int) { return 0; }
int Mix_VolumeMusic(int volume) { return volume; }

Mix_Chunk* Mix_LoadWAV_RW(SDL_RWops* src, int freesrc) {
  if (!src) return nullptr;
  const FileBytes* data = static_cast<FileBytes*>(src->hidden.unknown.data1);
  int sound = data->promised ? data->promised : sendSound(data->bytes);
  if (freesrc) src->close(src);
  Mix_Chunk* chunk = new Mix_Chunk();
  chunk->allocated = 1;
  chunk->alen = Uint32(sound);  // the page's sound number
  chunk->volume = MIX_MAX_VOLUME;
  return chunk;
}

Mix_Music* Mix_LoadMUS(const char* file) {
  std::vector<unsigned char> bytes;
  if (readWholeFile(file, bytes)) return new Mix_Music{sendSound(bytes)};
  int promised = promisedSound(file);
  return promised ? new Mix_Music{promised} : nullptr;
}

Mix_Music* Mix_LoadMUSType_RW(SDL_RWops* src, Mix_MusicType, int freesrc) {
  if (!src) return nullptr;
  Mix_Music* music = new Mix_Music{sendSound(static_cast<FileBytes*>(src->hidden.unknown.data1)->bytes)};
  if (freesrc) src->close(src);
  return music;
}

void Mix_FreeChunk(Mix_Chunk* chunk) {
  if (!chunk) return;
  EM_ASM({ if (Module["qbAudio"]) Module["qbAudio"].free($0); }, int(chunk->alen));
  delete chunk;
}

void Mix_FreeMusic(Mix_Music* music) {
  if (!music) return;
  EM_ASM({ if (Module["qbAudio"]) Module["qbAudio"].free($0); }, music->sound);
  delete music;
}

// Eight effect channels as in SDL_mixer; the page answers -1 when all are busy.
int Mix_PlayChannelTimed(int, Mix_Chunk* chunk, int, int) {
  if (!chunk) return -1;
  return EM_ASM_INT({
    var audio = Module["qbAudio"];
    return audio ? audio.playEffect($0) : 0;
  }, int(chunk->alen));
}

int Mix_PlayMusic(Mix_Music* music, int) {
  if (!music) return -1;
  EM_ASM({ if (Module["qbAudio"]) Module["qbAudio"].playMusic($0); }, music->sound);
  return 0;
}

int Mix_HaltMusic(void) {
  EM_ASM({ if (Module["qbAudio"]) Module["qbAudio"].haltMusic(); });
  return 0;
}

}  // extern "C"
