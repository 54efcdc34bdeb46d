// board.js: the page's side of the board, run inside the generated quillbrine.js after
// replays.js. Served by a board (under /play/), "?watch=ID" fetches that run's replay and
// watches it as an opened file is watched, and a daily game's game over offers "Send to the board"
// with a name (the name's token is kept in this browser's storage, as the board's own page
// keeps it). Served anywhere else, it does nothing.
(function () {
  var keptName = "quillbrine-replay-name", keptBytes = "quillbrine-replay-bytes";  // replays.js
  var lastReplay = "/home/web_user/.Quillbrine/replays/last.qbr";
  var onBoard = /\/play\/[^\/]*$/.test(location.pathname) && location.protocol !== "file:";
  if (!onBoard) return;
  var boardRoot = location.pathname.replace(/play\/[^\/]*$/, "");

  function say(text) {
    var line = document.getElementById("replay-line");
    if (line) line.textContent = text;
    window.dispatchEvent(new Event("resize"));
  }
  function bytesToText(bytes) {
    var parts = [];
    for (var i = 0; i < bytes.length; i += 32768)
      parts.push(String.fromCharCode.apply(null, bytes.subarray(i, i + 32768)));
    return parts.join("");
  }
  function tokenKey(name) { return "quillbrine-board-token:" + name.toLowerCase(); }

  // ---- ?watch=ID: the run's bytes go where replays.js looks for them, and the page reloads ----
  var watch = /[?&]watch=([0-9]{1,18})(&|$)/.exec(location.search);
  if (watch) {
    Module["preRun"] = Module["preRun"] || [];
    Module["preRun"].push(function () {
      addRunDependency("board-watch");  // the game waits while the run is fetched
      fetch(boardRoot + "api/runs/" + watch[1] + ".qbr").then(function (response) {
        if (!response.ok) throw new Error("the board has no run " + watch[1]);
        return response.arrayBuffer();
      }).then(function (buffer) {
        sessionStorage.setItem(keptName, "run " + watch[1] + ".qbr");
        sessionStorage.setItem(keptBytes, bytesToText(new Uint8Array(buffer)));
        location.replace(location.pathname);
      }).catch(function (error) {
        say("run " + watch[1] + ": " + (error.message || error));
        removeRunDependency("board-watch");
      });
    });
    return;
  }

  // A daily voyage's replay: format 2 or later with the daily flag (after the seed, best score,
  // start and end frames, gold and picture hash).
  function isDaily(bytes) {
    if (!bytes || bytes.length < 7) return false;
    var at = 7 + bytes[6] + 28;
    return (bytes[4] | (bytes[5] << 8)) >= 2 && bytes.length > at && (bytes[at] & 1) === 1;
  }

  // ---- "Send to the board" under the picture once a daily game is saved ----
  var form = null;
  function offerSend() {
    var place = document.getElementById("replays");
    if (!place || form) return;
    try { if (!isDaily(FS.readFile(lastReplay))) return; } catch (e) { return; }
    form = document.createElement("form");
    form.id = "board-send";
    var name = document.createElement("input");
    name.name = "name";
    name.maxLength = 16;
    name.placeholder = "name";
    name.value = localStorage.getItem("quillbrine-board-name") || "";
    var send = document.createElement("button");
    send.textContent = "Send to the board";
    var answer = document.createElement("output");
    form.appendChild(name);
    form.appendChild(send);
    form.appendChild(answer);
    // Keys typed into the name are the name's, not the game's.
    ["keydown", "keyup"].forEach(function (type) {
      name.addEventListener(type, function (event) { event.stopPropagation(); });
    });
    form.addEventListener("submit", function (event) {
      event.preventDefault();
      var who = name.value;
      var bytes;
      try { bytes = FS.readFile(lastReplay); } catch (e) { answer.textContent = " no game saved"; return; }
      var headers = { "Content-Type": "application/octet-stream" };
      var token = localStorage.getItem(tokenKey(who));
      if (token) headers.Authorization = "Bearer " + token;
      answer.textContent = " sending...";
      fetch(boardRoot + "api/runs?name=" + encodeURIComponent(who),
            { method: "POST", headers: headers, body: bytes }).then(function (response) {
        return response.json().then(function (body) { return { status: response.status, body: body }; });
      }).then(function (reply) {
        if (reply.status === 201) {
          if (reply.body.token) localStorage.setItem(tokenKey(who), reply.body.token);
          localStorage.setItem("quillbrine-board-name", who);
          answer.textContent = " ranked " + reply.body.rank + " with " + reply.body.gold + " gold";
        } else {
          answer.textContent = " " + (reply.body.error || reply.status);
        }
      }).catch(function (error) { answer.textContent = " not sent: " + error; });
    });
    place.appendChild(form);
    window.dispatchEvent(new Event("resize"));
  }
  var saved = Module["qbSaved"];
  Module["qbSaved"] = function () {
    if (saved) saved();
    offerSend();
  };
})();
