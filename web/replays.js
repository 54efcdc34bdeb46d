// replays.js: the page's replays, run inside the generated quillbrine.js before the game
// starts. The game writes last.qbr (and best.qbr) into the saved home at each game over; they
// are offered as downloads under the picture. A .qbr opened with the file button or dropped on
// the page is checked, then watched in a fresh page (the game from power-on, as the desktop's
// --replay does): the file is handed to the reloaded page through the browser's storage
// (web/store.js), whatever its size, and a key at the end reloads it again into the player's
// own game.
(function () {
  var replayFolder = "/home/web_user/.Quillbrine/replays/";
  var openedPath = "/tmp/opened.qbr";   // where platform/web_main.cpp reads an opened replay
  var line = document.getElementById("replay-line");
  var files = document.getElementById("replay-files");
  var opener = document.querySelector("#replay-open input");

  // The page's layout (web/controls.js) follows the legend's height on a resize.
  function relayout() { window.dispatchEvent(new Event("resize")); }
  function say(text) {
    if (!line) return;
    line.textContent = text;
    relayout();
  }

  // ---- a replay left by the page before the reload: this page watches it ----
  var watched = null, watchedName = "";
  // web/store.js calls this before the game starts when the page was reloaded for a replay.
  Module["qbWatch"] = function (name, bytes) {
    watched = bytes;
    watchedName = name;
    Module["qbReplayName"] = name;
    FS.writeFile(openedPath, bytes);
    say("watching " + name + ": Start (Enter) switches between normal speed and 4x");
    // Start changes the speed; the player's other buttons do nothing (web/controls.js).
    Module["qbReplayStart"] = function (down) {
      if (down && Module["calledRun"]) Module["_webReplaySpeed"]();
    };
  };
  var ended = false;
  Module["qbReplayEnded"] = function (frame, gold, difference) {
    ended = true;
    say(watchedName + " ended at frame " + frame + " with " + gold + " gold" +
        (difference ? "; differs: " + difference : ", as recorded") +
        ". A key goes back to your game.");
  };
  // A replay that cannot be watched after all: the player's game starts instead.
  Module["qbReplayMessage"] = function (fault) {
    delete Module["qbReplayStart"];
    watched = null;
    say(watchedName + ": " + fault);
  };
  function backToGame(event) {
    if (!ended || (event.target.closest && event.target.closest("#replays"))) return;
    ended = false;
    // A board's run watched by its address (?watch=ID, web/board.js) is not watched again.
    if (/[?&]watch=/.test(location.search))
      location.replace(location.pathname + location.search.replace(/[?&]watch=[^&]*/, "").replace(/^&/, "?"));
    else location.reload();
  }
  window.addEventListener("keydown", backToGame);
  document.addEventListener("pointerdown", backToGame);

  // ---- opening one: checked here, watched after a reload ----
  function open(file) {
    if (!file) return;
    if (!Module["calledRun"]) { say(file.name + ": the game has not started yet; try again"); return; }
    file.arrayBuffer().then(function (buffer) {
      var bytes = new Uint8Array(buffer);
      FS.writeFile(openedPath, bytes);
      var fault = Module["_webCheckReplay"]();
      FS.unlink(openedPath);
      if (fault) { say(file.name + ": " + UTF8ToString(fault)); return; }
      Module["qbHandOver"](file.name, bytes, function (error) {
        if (error) say(file.name + ": the browser cannot keep it for the replay (" + (error.name || error) + ")");
        else location.reload();
      });
    }, function (error) { say(file.name + ": cannot be read (" + error + ")"); });
  }
  if (opener) opener.addEventListener("change", function () {
    open(opener.files[0]);
    opener.value = "";
  });
  document.addEventListener("dragover", function (event) { event.preventDefault(); });
  document.addEventListener("drop", function (event) {
    event.preventDefault();
    var dropped = event.dataTransfer && event.dataTransfer.files;
    if (dropped && dropped.length) open(dropped[0]);
  });

  // ---- the saved replays as downloads, refreshed after each save to the browser's storage ----
  var urls = [];
  function offerDownloads() {
    if (!files || watched) return;
    urls.forEach(function (url) { URL.revokeObjectURL(url); });
    urls = [];
    files.textContent = "";
    // Each daily voyage's best run (daily-YYYY-MM-DD.qbr) is offered after these two.
    var daily = [];
    try {
      daily = FS.readdir(replayFolder).filter(function (name) {
        return /^daily-\d{4}-\d\d-\d\d\.qbr$/.test(name);
      }).sort();
    } catch (e) { /* no replays folder yet */ }
    ["last.qbr", "best.qbr"].concat(daily).forEach(function (name) {
      var bytes;
      try { bytes = FS.readFile(replayFolder + name); } catch (e) { return; }
      var link = document.createElement("a");
      link.href = URL.createObjectURL(new Blob([bytes], { type: "application/octet-stream" }));
      link.download = name;
      link.textContent = name;
      urls.push(link.href);
      if (files.firstChild) files.appendChild(document.createTextNode(" "));
      files.appendChild(link);
    });
    if (urls.length) files.insertBefore(document.createTextNode("download "), files.firstChild);
    relayout();
  }
  Module["qbSaved"] = offerDownloads;
  Module["postRun"] = Module["postRun"] || [];
  Module["postRun"].push(offerDownloads);
})();
