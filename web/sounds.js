// sounds.js: the page makes the game's fifteen sounds itself: the game's own sound maker
// (tools/synth, built for the web as sound-worker.js) runs in a worker while the credits show
// and hands over each sound as the WAV file the desktop build writes, effects first, then the
// menu, sea and danger music. Nothing is downloaded for sound and the frames never wait: the
// game gets a number for each sound at once (web_sdl.cpp asks for it when the file is not in
// data/), and a sound asked for before it is made plays when it arrives.
// Included after web/pre.js, whose Module.qbAudio plays them.
(function () {
  var names = ["beep", "click", "shoot", "miss", "hit", "whirl", "gameover", "money",
               "nextlevel", "talk1", "talk2", "talk3", "menu", "ingame", "danger"];
  var audio = Module["qbAudio"];
  var numbers = {};   // name -> the page's sound number, given to whichever side asks first
  var made = 0;
  function numberOf(name) {
    if (!numbers[name]) numbers[name] = audio.reserve();
    return numbers[name];
  }
  // The game opens "./data/NAME.wav": the number of a sound this page makes, else 0.
  audio.promise = function (path) {
    var name = String(path).replace(/^.*\//, "").replace(/\.wav$/, "");
    return names.indexOf(name) >= 0 ? numberOf(name) : 0;
  };

  // 16-bit PCM out of a WAV file's "fmt " and "data" chunks.
  function readWav(bytes) {
    var view = new DataView(bytes), at = 12, channels = 0, rate = 0, bits = 0;
    while (at + 8 <= bytes.byteLength) {
      var id = String.fromCharCode(view.getUint8(at), view.getUint8(at + 1), view.getUint8(at + 2),
                                   view.getUint8(at + 3));
      var size = Math.min(view.getUint32(at + 4, true), bytes.byteLength - at - 8);
      if (id === "fmt " && size >= 16) {
        channels = view.getUint16(at + 10, true);
        rate = view.getUint32(at + 12, true);
        bits = view.getUint16(at + 22, true);
      } else if (id === "data") {
        if (bits !== 16 || channels < 1 || channels > 2 || rate <= 0) return null;
        var samples = new Int16Array(size >> 1);
        for (var i = 0; i < samples.length; i++) samples[i] = view.getInt16(at + 8 + 2 * i, true);
        return { samples: samples, channels: channels, rate: rate };
      }
      at += 8 + size + (size & 1);
    }
    return null;
  }

  // Tests: how many sounds are made and when (ms after navigation), and each one's samples as
  // the game will play them.
  var times = [];
  Module["qbSoundsMade"] = function () { return made; };
  Module["qbSoundTimes"] = times;
  Module["qbSoundNames"] = names;
  Module["qbSoundNumber"] = function (name) { return numbers[name] || 0; };

  if (typeof Worker === "undefined") return;
  // Started once the game runs, so the credits are not kept waiting for the processor.
  Module["postRun"] = Module["postRun"] || [];
  Module["postRun"].push(function () {
    var worker;
    try {
      worker = new Worker("sound-worker.js");
    } catch (error) {
      // A frame sandboxed without its own origin may start no worker: the game plays silent.
      console.warn("Quillbrine plays without sound: " + error);
      return;
    }
    worker.onmessage = function (event) {
      var name = names[event.data.index], wav = event.data.wav && readWav(event.data.wav);
      // A sound that failed to come out stays silent, as a missing file is on the desktop.
      if (wav) audio.fill(numberOf(name), wav.samples, wav.channels, wav.rate);
      made++;
      times.push(Math.round(performance.now()));
    };
    worker.onerror = function (event) {
      console.error("Quillbrine's sound maker failed: " + event.message);
    };
  });
})();
