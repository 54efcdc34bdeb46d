// sw.js: the page's service worker. It keeps every file of the page in a cache named after
// the build, so a second visit starts and plays with no network; scripts/build-web.sh writes
// the build's name below (the game's version and a digest of the files), so a new build is a
// new worker with a new cache, and once it takes over the old cache goes. The best score is
// not here but in IndexedDB, which no cache change touches.
var cacheName = "quillbrine-dev";
var files = ["./", "quillbrine.js", "quillbrine.wasm.gz", "sound-worker.js", "sound-worker.wasm.gz",
             "controls.js", "controls.css",
             "manifest.webmanifest", "icon-192.png", "icon-512.png"];

self.addEventListener("install", function (event) {
  // Each file is checked with the server ("no-cache"): a copy the browser kept from this
  // visit is taken when the server says it is still good, so the files are not downloaded a
  // second time, and a stale copy never gets into this build's cache.
  event.waitUntil(caches.open(cacheName).then(function (cache) {
    return cache.addAll(files.map(function (file) { return new Request(file, { cache: "no-cache" }); }));
  }));
});

self.addEventListener("activate", function (event) {
  event.waitUntil(caches.keys().then(function (names) {
    return Promise.all(names.filter(function (name) {
      return name.indexOf("quillbrine-") === 0 && name !== cacheName;
    }).map(function (name) { return caches.delete(name); }));
  }));
});

// The page's files come from the cache (any query, such as ?seed=7, opens the same page);
// anything else goes to the network as usual.
self.addEventListener("fetch", function (event) {
  var request = event.request;
  if (request.method !== "GET" || new URL(request.url).origin !== self.location.origin) return;
  var key = request.mode === "navigate" ? "./" : request;
  event.respondWith(caches.open(cacheName).then(function (cache) {
    return cache.match(key, { ignoreSearch: true });
  }).then(function (cached) {
    return cached || fetch(request);
  }));
});
