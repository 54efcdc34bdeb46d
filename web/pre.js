// pre.js: the page's side of the browser build, run inside the generated quillbrine.js before
// the game starts: URL options, the canvas and Web Audio.
(function () {
  var params = new URLSearchParams(location.search);
  // ?seed=N (1 to 4294967295) plays the game of that seed; without it the clock seeds it.
  var seed = Number(params.get("seed"));
  Module["qbSeed"] = Number.isInteger(seed) && seed > 0 && seed < 4294967296 ? seed : 0;
  // ?step: for tests, frames run only through Module._webStepFrames(n).
  Module["qbStepped"] = params.has("step");
  // The WebAssembly comes gzipped and is unpacked here (web/unpack.js).
  Module["instantiateWasm"] = qbInstantiateGzipped("quillbrine.wasm.gz", Module["qbWasmFetch"]);

  // The saved home, kept in the browser's storage, is web/store.js's.

  // ---- picture ----
  var context2d = null, image = null;
  Module["qbPresent"] = function (pointer, width, height) {
    if (!context2d) {
      context2d = Module["canvas"].getContext("2d");
      image = context2d.createImageData(width, height);
    }
    image.data.set(HEAPU8.subarray(pointer, pointer + width * height * 4));
    context2d.putImageData(image, 0, 0);
  };

  // ---- sound: browsers let audio start only after a user gesture, so the context is made
  // on the first key press; music asked for before that starts then. ----
  var audio = {
    context: null,
    sounds: {},
    nextSound: 1,
    effects: [],        // sources still playing, at most eight as in the desktop mixer
    music: null,
    musicSound: 0,
    // A sound the game loaded from its data/ folder: 16-bit samples in the module's memory.
    load: function (pointer, frames, channels, rate) {
      var id = audio.reserve();
      audio.fill(id, new Int16Array(HEAPU8.buffer.slice(pointer, pointer + frames * channels * 2)),
                 channels, rate);
      return id;
    },
    // A number for a sound whose samples come later (see web/sounds.js).
    reserve: function () {
      var id = audio.nextSound++;
      audio.sounds[id] = { data: null, frames: 0, rate: 0, buffer: null, waiting: 0 };
      return id;
    },
    // Gives a sound its interleaved 16-bit samples; effects asked for before they were there
    // play now, and so does the music if it is still the one wanted.
    fill: function (id, samples, channels, rate) {
      var sound = audio.sounds[id];
      if (!sound) return;
      var frames = Math.floor(samples.length / channels), data = [];
      for (var c = 0; c < channels; c++) {
        var channel = new Float32Array(frames);
        for (var i = 0; i < frames; i++) channel[i] = samples[i * channels + c] / 32768;
        data.push(channel);
      }
      sound.data = data;
      sound.frames = frames;
      sound.rate = rate;
      if (!audio.context) return;
      for (; sound.waiting > 0; sound.waiting--) audio.playEffect(id);
      if (audio.musicSound === id && !audio.music) audio.music = audio.source(id, true);
    },
    free: function (id) { delete audio.sounds[id]; },
    buffer: function (id) {
      var sound = audio.sounds[id];
      if (!sound || !sound.frames) return null;
      if (!sound.buffer) {
        sound.buffer = audio.context.createBuffer(sound.data.length, sound.frames, sound.rate);
        for (var c = 0; c < sound.data.length; c++) sound.buffer.copyToChannel(sound.data[c], c);
      }
      return sound.buffer;
    },
    source: function (id, loop) {
      var buffer = audio.buffer(id);
      if (!buffer) return null;
      var source = audio.context.createBufferSource();
      source.buffer = buffer;
      source.loop = loop;
      source.connect(audio.context.destination);
      source.start();
      return source;
    },
    start: function () {
      if (audio.context) return;
      var Context = window.AudioContext || window.webkitAudioContext;
      if (!Context) return;
      audio.context = new Context();
      if (audio.musicSound) audio.music = audio.source(audio.musicSound, true);
    },
    playEffect: function (id) {
      if (audio.effects.length >= 8) return -1;
      var channel = audio.effects.length;
      if (!audio.context) return channel;   // before the first key press: silent
      if (audio.quiet) return channel;      // the unseen frames before a replay's game
      var sound = audio.sounds[id];
      if (sound && !sound.data) { sound.waiting++; return channel; }   // played once made
      var source = audio.source(id, false);
      if (!source) return -1;
      audio.effects.push(source);
      source.onended = function () {
        var i = audio.effects.indexOf(source);
        if (i >= 0) audio.effects.splice(i, 1);
      };
      return channel;
    },
    playMusic: function (id) {
      audio.haltMusic();
      audio.musicSound = id;
      if (audio.context) audio.music = audio.source(id, true);
    },
    haltMusic: function () {
      if (audio.music) audio.music.stop();
      audio.music = null;
      audio.musicSound = 0;
    }
  };
  Module["qbAudio"] = audio;

  // The keys, the touch controls and the pads are web/controls.js's; they start the sound.
})();
