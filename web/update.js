// update.js: the page's side of its service worker (web/sw.js): registers it once this visit
// has loaded (so it does not slow the first start), and when a new build's worker is ready
// says so under the picture ("A new version is ready: reload"). The new worker is let in as
// soon as this page holds every file it will ever need (the game running and its sounds
// made): a loaded page never fetches its game again, so the game being played is never
// swapped; the reload, or the next visit, plays the new build.
(function () {
  // A frame sandboxed without its own origin may not even ask.
  try {
    if (!("serviceWorker" in navigator) || !navigator.serviceWorker) return;
  } catch (error) {
    return;
  }
  var TakeOver = "quillbrine: take over";
  var MostWaitMs = 30000;   // a page whose sounds never come lets the new build in after this

  function loaded() {
    return typeof Module !== "undefined" && Module.calledRun &&
           (!Module.qbSoundsMade || typeof Worker === "undefined" ||
            Module.qbSoundsMade() === Module.qbSoundNames.length);
  }
  function whenLoaded(then) {
    var since = Date.now();
    (function look() {
      if (loaded() || Date.now() - since > MostWaitMs) then();
      else setTimeout(look, 250);
    })();
  }
  function ready(worker) {
    qbNotice("update", "A new version is ready: ", "reload", function () {
      // The player asked: the new worker takes over now and the page reloads into it.
      navigator.serviceWorker.addEventListener("controllerchange", function () { location.reload(); });
      worker.postMessage(TakeOver);
      setTimeout(function () { location.reload(); }, 3000);
    });
    whenLoaded(function () { worker.postMessage(TakeOver); });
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
