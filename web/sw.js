// sw.js: the page's service worker. It keeps the page's own files in a cache named after the
// build and the page's folder (its scope), so a second visit starts and plays with no network,
// and answers only for them: the page itself (with or without a query such as ?seed=7) and
// the files of the list below. Every other request, other pages of the site above all, goes to
// the network untouched. scripts/build-web.sh writes the build's name below (the game's version
// and a digest of the files), so a new build is a new worker with a new cache; it waits until
// the page lets it in (web/update.js), and then removes the older caches of this scope only,
// never another copy's. The saves are not here but in IndexedDB (web/store.js).
var build = "dev";
var scope = self.registration.scope;   // the page's folder, ending in "/"
var cachePrefix = "quillbrine ";
var cacheName = cachePrefix + build + " " + scope;
var files = ["./", "quillbrine.js", "quillbrine.wasm.gz", "sound-worker.js", "sound-worker.wasm.gz",
             "controls.js", "controls.css", "update.js",
             "manifest.webmanifest", "icon-192.png", "icon-512.png"];
var fileAddresses = files.map(function (file) { return new URL(file, scope).href; });
var pageAddresses = [scope, scope + "index.html"];

self.addEventListener("install", function (event) {
  // Each file is checked with the server ("no-cache"): a copy the browser kept from this
  // visit is taken when the server says it is still good, so the files are not downloaded a
  // second time, and a stale copy never gets into this build's cache.
  event.waitUntil(caches.open(cacheName).then(function (cache) {
    return cache.addAll(files.map(function (file) { return new Request(file, { cache: "no-cache" }); }));
  }));
});

// The page lets the new build in when nothing of its own is still loading.
self.addEventListener("message", function (event) {
  if (event.data === "quillbrine: take over") self.skipWaiting();
});

// This scope's older caches go: those named for it, and those of the builds before caches
// were named after their scope ("quillbrine-..."), when they hold this scope's page.
self.addEventListener("activate", function (event) {
  event.waitUntil(caches.keys().then(function (names) {
    return Promise.all(names.map(function (name) {
      if (name === cacheName) return null;
      if (name.indexOf(cachePrefix) === 0 && name.slice(name.lastIndexOf(" ") + 1) === scope)
        return caches.delete(name);
      if (name.indexOf("quillbrine-") !== 0) return null;
      return caches.open(name).then(function (cache) { return cache.match(scope); }).then(function (page) {
        return page ? caches.delete(name) : null;
      });
    }));
  }));
});

self.addEventListener("fetch", function (event) {
  var request = event.request;
  if (request.method !== "GET") return;
  var url = new URL(request.url);
  var address = url.origin + url.pathname;
  var key;
  if (pageAddresses.indexOf(address) >= 0 && (request.mode === "navigate" || address === scope)) key = scope;
  else if (fileAddresses.indexOf(address) >= 0) key = address;
  else return;   // not the game's: the browser fetches it as if there were no worker
  event.respondWith(caches.open(cacheName).then(function (cache) {
    return cache.match(key, { ignoreSearch: true });
  }).then(function (cached) {
    return cached || fetch(request);
  }));
});
