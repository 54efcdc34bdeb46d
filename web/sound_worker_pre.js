// sound_worker_pre.js: the sound worker's start (web/sound_worker.cpp, run by web/sounds.js):
// once its WebAssembly is unpacked, it makes the sounds one by one and posts each WAV to the
// page as soon as it is made, then ends.
Module["instantiateWasm"] = qbInstantiateGzipped("sound-worker.wasm.gz");
Module["onRuntimeInitialized"] = function () {
  var count = Module["_webSoundCount"]();
  for (var index = 0; index < count; index++) {
    var size = Module["_webMakeSound"](index);
    var pointer = Module["_webSoundBytes"]();
    var wav = size > 0 ? HEAPU8.slice(pointer, pointer + size).buffer : null;
    postMessage({ index: index, wav: wav }, wav ? [wav] : []);
  }
  close();
};
