// unpack.js: the build ships each WebAssembly file gzipped (NAME.wasm.gz, about a tenth of its
// size, most of it art); this unpacks it with the browser's own DecompressionStream, so the
// page stays light whatever the server does. A server that already undid the gzip (by
// sending it with Content-Encoding) hands over plain WebAssembly, which is used as it is.
// Included before the rest of the page's code (web/pre.js) and the sound worker's.
// started: a fetch of url the page began already, or nothing.
function qbFetchUnpacked(url, started) {
  return (started || fetch(url)).then(function (response) {
    if (!response.ok) throw new Error(url + ": " + response.status);
    return response.arrayBuffer();
  }, function (error) {
    // A page in a frame sandboxed without its own origin may fetch nothing from its site, but
    // still runs the scripts it names: the same gzipped bytes come as a script there.
    if (typeof document === "undefined") throw error;
    return qbBytesFromScript(url.replace(/\.wasm\.gz$/, "-wasm.js"));
  }).then(function (bytes) {
    var head = new Uint8Array(bytes, 0, Math.min(2, bytes.byteLength));
    if (head[0] !== 0x1f || head[1] !== 0x8b) return bytes;
    var stream = new Blob([bytes]).stream().pipeThrough(new DecompressionStream("gzip"));
    return new Response(stream).arrayBuffer();
  });
}

// The bytes of NAME-wasm.js (scripts/build-web.sh writes it): "qbWasmBase64 = ..." in base64.
function qbBytesFromScript(address) {
  return new Promise(function (resolve, reject) {
    var script = document.createElement("script");
    script.src = address;
    script.onload = function () {
      var text = atob(self.qbWasmBase64 || ""), bytes = new Uint8Array(text.length);
      for (var i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
      self.qbWasmBase64 = null;
      resolve(bytes.buffer);
    };
    script.onerror = function () { reject(new Error(address + " cannot be loaded")); };
    document.head.appendChild(script);
  });
}

// Emscripten's hook for loading the module's WebAssembly ourselves.
function qbInstantiateGzipped(url, started) {
  return function (imports, receive) {
    qbFetchUnpacked(url, started).then(function (bytes) {
      return WebAssembly.instantiate(bytes, imports);
    }).then(function (result) {
      receive(result.instance, result.module);
    }, function (error) {
      console.error("Quillbrine could not load " + url + ": " + error);
      // The page says so under the picture (web/index.html); a worker has no page.
      if (typeof qbCannotLoad === "function") qbCannotLoad(url);
    });
    return {};
  };
}
