// update.js: the page's side of its service worker (web/sw.js): registers it once this visit
// has loaded (so it does not slow the first start), and when a new build's worker is ready
// says so under the picture ("A new version is ready: reload"). The page tells that worker
// once it holds every file it will ever need (the game running and its sounds made), and the
// worker comes in only when every open page of the copy has told it so: a loaded page never
// fetches its game again, so no game is swapped under its player and no page still loading
// gets the new build's files under the old one's. The reload, or the next visit, plays the new
// build.
(function () {
  // A frame sandboxed without its own origin may not even ask.
  try {
    if (!("serviceWorker" in navigator) || !navigator.serviceWorker) return;
  } catch (error) {
    return;
  }
  var Loaded = "quillbrine: loaded", AreYouLoaded = "quillbrine: loaded?";
  var MostWaitMs = 30000;   // a page whose sounds never come counts as loaded after this

  function loaded() {
    return typeof Module !== "undefined" && Module.calledRun &&
           (!Module.qbSoundsMade || typeof Worker === "undefined" ||
            Module.qbSoundsMade() === Module.qbSoundNames.length);
  }
  var since = Date.now(), leaving = false;
  function whenLoaded(then) {
    (function look() {
      if (leaving || loaded() || Date.now() - since > MostWaitMs) then();
      else setTimeout(look, 250);
    })();
  }
  // The new worker asks again when it has lost count (a worker the browser stopped meanwhile).
  navigator.serviceWorker.addEventListener("message", function (event) {
    var worker = event.source;
    if (event.data === AreYouLoaded && worker && worker.postMessage)
      whenLoaded(function () { worker.postMessage(Loaded); });
  });
  if (navigator.serviceWorker.startMessages) navigator.serviceWorker.startMessages();

  function ready(worker) {
    var reloadWhenIn = function () {
      if (worker.state === "activated" || worker.state === "redundant") location.reload();
    };
    qbNotice("update", "A new version is ready: ", "reload", function () {
      // The player asked: this page is going, so it no longer holds the new build back, and
      // it reloads as soon as the new worker is in (at once when it already is).
      leaving = true;
      worker.addEventListener("statechange", reloadWhenIn);
      worker.postMessage(Loaded);
      reloadWhenIn();
    });
    whenLoaded(function () { worker.postMessage(Loaded); });
  }

  window.addEventListener("load", function () {
    navigator.serviceWorker.register("sw.js").then(function (registration) {
      // A copy with no worker yet gets the first one at once; a new build's waits for this.
      // (The controller may be another copy's, one whose folder holds this one's.)
      var update = function (worker) {
        if (worker.state === "installed" && registration.active) ready(worker);
      };
      if (registration.waiting) update(registration.waiting);
      registration.addEventListener("updatefound", function () {
        var worker = registration.installing;
        if (worker) worker.addEventListener("statechange", function () { update(worker); });
      });
    }).catch(function (error) {
      console.warn("Quillbrine will need the network next time: " + error);
    });
  });
})();
