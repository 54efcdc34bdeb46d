// sw.js: the page's service worker. It keeps the page's own files in a cache named after the
// build and the page's folder (its scope), so a second visit starts and plays with no network,
// and answers only for them: the page itself (with or without a query such as ?seed=7) and
// the files of the list below. Every other request, other pages of the site above all, goes to
// the network untouched. scripts/build-web.sh writes the build's name below (the game's version
// and a digest of the files), so a new build is a new worker with a new cache; it waits until
// every open page of the copy has loaded (web/update.js), and then removes the older caches of
// this scope only, never another copy's. The saves are not here but in IndexedDB (web/store.js).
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

// A new build comes in once every open page of this copy has said it holds all it needs
// (web/update.js): a page still loading would otherwise fetch the new build's files under the
// old one's. The pages that said so are counted here; a worker the browser stopped and started
// again meanwhile has lost the count and asks the others again.
var loadedPages = {};   // client id -> true
function ourPage(address) {
  var url = new URL(address);
  return pageAddresses.indexOf(url.origin + url.pathname) >= 0;
}
self.addEventListener("message", function (event) {
  // Pages of the build before this one say "take over" once they have loaded.
  if (event.data !== "quillbrine: loaded" && event.data !== "quillbrine: take over") return;
  if (event.source && event.source.id) loadedPages[event.source.id] = true;
  event.waitUntil(self.clients.matchAll({ type: "window", includeUncontrolled: true }).then(function (pages) {
    var loading = pages.filter(function (page) { return ourPage(page.url) && !loadedPages[page.id]; });
    if (!loading.length) return self.skipWaiting();
    loading.forEach(function (page) { page.postMessage("quillbrine: loaded?"); });
  }));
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
