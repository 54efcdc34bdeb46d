// board.js: the page's side of the board, run inside the generated quillbrine.js after
// replays.js. Served by a board (under /play/), "?watch=ID" fetches that run's replay and
// watches it as an opened file is watched, and a daily game's game over offers "Send to the board"
// for the day's best game with a name (the name's token, made here before the first send, is kept
// in this browser's storage and can be shown and pasted to use the name on another device).
// Served anywhere else, it does nothing.
(function () {
  var replayFolder = "/home/web_user/.Quillbrine/replays/";
  var lastReplay = replayFolder + "last.qbr";
  var onBoard = /\/play\/[^\/]*$/.test(location.pathname) && location.protocol !== "file:";
  if (!onBoard) return;
  var boardRoot = location.pathname.replace(/play\/[^\/]*$/, "");

  function say(text) {
    var line = document.getElementById("replay-line");
    if (line) line.textContent = text;
    window.dispatchEvent(new Event("resize"));
  }
  function tokenKey(name) { return "quillbrine-board-token:" + name.toLowerCase(); }

  // ---- ?watch=ID: the run's bytes go where replays.js looks for them, and the page reloads ----
  var watch = /[?&]watch=([0-9]{1,18})(&|$)/.exec(location.search);
  if (watch) {
    Module["preRun"] = Module["preRun"] || [];
    Module["preRun"].push(function () {
      addRunDependency("board-watch");  // the game waits while the run is fetched
      fetch(boardRoot + "api/runs/" + watch[1] + ".qbr").then(function (response) {
        // A run of a day still open is sealed (403): its sentence says when it opens.
        if (response.status === 403)
          return response.json().then(function (body) { throw new Error(body.error); });
        if (!response.ok) throw new Error("the board has no run " + watch[1]);
        return response.arrayBuffer();
      }).then(function (buffer) {
        // Handed over as an opened file is (web/store.js), whatever its size.
        Module["qbHandOver"]("run " + watch[1] + ".qbr", new Uint8Array(buffer), function (error) {
          if (!error) return location.replace(location.pathname);
          say("run " + watch[1] + ": " + (error.name || error));
          removeRunDependency("board-watch");
        });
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
    return (bytes[4] | (bytes[5] << 8)) >= 2 && bytes.length > at + 4 && (bytes[at] & 1) === 1;
  }
  function field(bytes, offset) {
    var at = 7 + bytes[6] + offset;
    return bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) | (bytes[at + 3] << 24);
  }
  function goldOf(bytes) { return field(bytes, 16); }
  function dayOf(bytes) {
    var n = field(bytes, 29) >>> 0;
    var pad = function (v, w) { v = String(v); while (v.length < w) v = "0" + v; return v; };
    return pad(Math.floor(n / 10000), 4) + "-" + pad(Math.floor(n / 100) % 100, 2) + "-" + pad(n % 100, 2);
  }
  function readOr(path) { try { return FS.readFile(path); } catch (e) { return null; } }
  // The game to send: the day's best (daily-DAY.qbr), else the last one.
  function chosenGame() {
    var last = readOr(lastReplay);
    if (!isDaily(last)) return null;
    var day = dayOf(last);
    var best = readOr(replayFolder + "daily-" + day + ".qbr");
    if (!isDaily(best) || dayOf(best) !== day) best = last;
    return { day: day, bytes: best, gold: goldOf(best), lastGold: goldOf(last) };
  }
  // A token this page makes itself before its first send under a name, so an answer lost on the
  // way loses nothing: 32 random bytes as 64 hex digits (the board keeps only their hash).
  function makeToken() {
    var bytes = new Uint8Array(32);
    crypto.getRandomValues(bytes);
    return Array.prototype.map.call(bytes, function (b) { return (b < 16 ? "0" : "") + b.toString(16); }).join("");
  }
  function element(tag, text) {
    var e = document.createElement(tag);
    if (text) e.textContent = text;
    return e;
  }
  // Keys typed into a field are the field's, not the game's.
  function keepKeys(field) {
    ["keydown", "keyup"].forEach(function (type) {
      field.addEventListener(type, function (event) { event.stopPropagation(); });
    });
  }
  // The keys go back to the game.
  function backToGame() {
    if (document.activeElement && document.activeElement.blur) document.activeElement.blur();
    var canvas = Module["canvas"];
    if (canvas && canvas.focus) canvas.focus();
  }

  // ---- "Send to the board" under the picture once a daily game is saved ----
  var form = null, what = null;
  function offerSend() {
    var place = document.getElementById("replays");
    var game = chosenGame();
    if (!place || !game) return;
    if (form) {
      what.textContent = describe(game);
      return;
    }
    form = element("form");
    form.id = "board-send";
    what = element("span", describe(game));
    what.className = "board-game";
    var name = element("input");
    name.name = "name";
    name.maxLength = 16;
    name.placeholder = "name";
    name.value = localStorage.getItem("quillbrine-board-name") || "";
    var send = element("button", "Send to the board");
    var answer = element("output");
    form.appendChild(what);
    form.appendChild(name);
    form.appendChild(send);
    form.appendChild(answer);
    keepKeys(name);

    // "Use this name on another device": the name's token to copy, and a field to paste one.
    var device = element("details");
    device.id = "board-device";
    device.appendChild(element("summary", "Use this name on another device"));
    var shown = element("code");
    var paste = element("input");
    paste.name = "token";
    paste.placeholder = "paste a token";
    paste.autocomplete = "off";
    var use = element("button", "Use it");
    use.type = "button";
    var told = element("output");
    device.appendChild(element("span", "This name's token (keep it secret): "));
    device.appendChild(shown);
    device.appendChild(paste);
    device.appendChild(use);
    device.appendChild(told);
    keepKeys(paste);
    function showToken() {
      shown.textContent = (name.value && localStorage.getItem(tokenKey(name.value))) || "(none yet)";
    }
    device.addEventListener("toggle", showToken);
    name.addEventListener("input", showToken);
    use.addEventListener("click", function () {
      var token = paste.value.trim();
      if (!name.value) { told.textContent = " type the name first"; return; }
      if (!/^[0-9a-fA-F]{32,128}$/.test(token)) { told.textContent = " a token is 32 to 128 hex digits"; return; }
      localStorage.setItem(tokenKey(name.value), token);
      localStorage.setItem("quillbrine-board-name", name.value);
      paste.value = "";
      told.textContent = " this device now sends as " + name.value;
      showToken();
      backToGame();
    });

    form.addEventListener("submit", function (event) {
      event.preventDefault();
      var who = name.value;
      var game = chosenGame();
      backToGame();
      if (!game) { answer.textContent = " no daily game saved"; return; }
      var token = localStorage.getItem(tokenKey(who));
      if (!token && who) {
        token = makeToken();
        localStorage.setItem(tokenKey(who), token);
      }
      var headers = { "Content-Type": "application/octet-stream" };
      if (token) headers.Authorization = "Bearer " + token;
      answer.textContent = " sending...";
      var board = element("a", "the board of " + game.day);
      board.href = boardRoot + "days/" + game.day;
      function tell(text, withBoard) {
        answer.textContent = " " + text;
        if (withBoard) {
          answer.appendChild(document.createTextNode(": "));
          answer.appendChild(board);
        }
        showToken();
      }
      fetch(boardRoot + "api/runs?name=" + encodeURIComponent(who),
            { method: "POST", headers: headers, body: game.bytes }).then(function (response) {
        return response.json().then(function (body) { return { status: response.status, body: body }; });
      }).then(function (reply) {
        if (reply.status === 201) {
          if (reply.body.token) localStorage.setItem(tokenKey(who), reply.body.token);
          localStorage.setItem("quillbrine-board-name", reply.body.name);
          tell("ranked " + reply.body.rank + " with " + reply.body.gold + " gold on " + game.day, true);
        } else if (reply.status === 409 && reply.body.id) {
          tell("on the board already as run " + reply.body.id + " of " + reply.body.name + " (" +
               game.day + ")", true);
        } else {
          tell(reply.body.error || String(reply.status), false);
        }
      }).catch(function (error) { tell("not sent: " + error, false); });
    });
    place.appendChild(form);
    place.appendChild(device);
    window.dispatchEvent(new Event("resize"));
  }
  function describe(game) {
    return "The day's best game, " + game.gold + " gold" +
           (game.lastGold < game.gold ? " (this game's " + game.lastGold + " is not sent)" : "") + ": ";
  }
  var saved = Module["qbSaved"];
  Module["qbSaved"] = function () {
    if (saved) saved();
    offerSend();
  };
})();
