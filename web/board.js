// board.js: the page's side of a daily board, run inside the generated quillbrine.js after
// replays.js and daily.js. The page asks whether a board is there (?board=URL; else the board
// that board.json beside the page names, which as built is the folder above the page's, where a
// board serves its game under /play/; with no board.json, the page's own site), and takes only
// an answer of the board's own shape, so a page, a file or a host's "not found" is no board. A
// board on another site answers only when it allows this page's site. With a board: a
// line under the picture links to the day's board and offers "Send the day's best (N gold)"
// while that game is not on it, and a sheet over the page holds the send, the name this browser
// holds and the link that moves it to another device; "?watch=ID" plays one of its runs.
// Without one, the line says the scores stay in this browser.
(function () {
  var replayFolder = "/home/web_user/.Quillbrine/replays/";
  var lastReplay = replayFolder + "last.qbr";
  var NameKey = "quillbrine-board-name";
  var WatchKey = "quillbrine-board-watching";
  var params = new URLSearchParams(location.search);
  var boardBase = null;   // the board's address, ending in "/", once it has answered

  // ---- this browser's names and keys (the board's own pages read the same ones) ----
  function get(key) { try { return localStorage.getItem(key); } catch (e) { return null; } }
  function set(key, value) { try { localStorage.setItem(key, value); } catch (e) { /* kept nowhere */ } }
  function drop(key) { try { localStorage.removeItem(key); } catch (e) { /* kept nowhere */ } }
  function tokenKey(name) { return "quillbrine-board-token:" + name.toLowerCase(); }
  // A key made here for a name not yet claimed: it becomes the name's only once the board takes it.
  function pendingKey(name) { return "quillbrine-board-pending:" + name.toLowerCase(); }
  function sentKey(day) { return "quillbrine-board-sent:" + day; }
  function heldName() {
    var name = get(NameKey) || "";
    return name && get(tokenKey(name)) ? name : "";
  }

  // The board's rule for names, checked before anything is sent or kept.
  function nameFault(name) {
    if (!name) return "Type a name first.";
    if (name.length > 16) return "A name has at most 16 characters.";
    if (!/^[A-Za-z0-9 ._\-]*$/.test(name))
      return "A name may hold only letters A to Z, digits, spaces, '-', '_' and '.'.";
    if (name[0] === " " || name[name.length - 1] === " ") return "A name may not start or end with a space.";
    return "";
  }
  function keyFault(key) { return /^[0-9a-fA-F]{32,128}$/.test(key) ? "" : "That is not a whole key: paste the whole link."; }

  function element(tag, text, className) {
    var e = document.createElement(tag);
    if (text) e.textContent = text;
    if (className) e.className = className;
    return e;
  }
  function utcDay(offsetDays) {
    return new Date(Date.now() + offsetDays * 86400000).toISOString().slice(0, 10);
  }
  function relayout() { window.dispatchEvent(new Event("resize")); }
  function say(text) {
    var line = document.getElementById("replay-line");
    if (line) line.textContent = text;
    relayout();
  }
  // ---- a name moved here by its link (index.html took it out of the address at once) ----
  var moved = window.qbMovedName;
  if (moved && !nameFault(moved.name) && !keyFault(moved.key)) {
    set(tokenKey(moved.name), moved.key);
    drop(pendingKey(moved.name));
    set(NameKey, moved.name);
    if (window.qbNotice) qbNotice("board", "This browser now sends as " + moved.name + ".");
  } else if (moved && window.qbNotice) {
    qbNotice("board", "The link to move a name was cut short: open the whole link again.");
  }

  // ---- is there a board? ----
  // Its days as JSON ({"days": [{"day": ..., "runs": ...}]}) say so; a page, a file or nothing
  // does not.
  function probe(base) {
    var url;
    try { url = new URL(base, location.href); } catch (e) { return Promise.resolve(null); }
    if (!/\/$/.test(url.pathname)) url.pathname += "/";
    return fetch(new URL("api/days", url).href, { cache: "no-store" }).then(function (response) {
      if (!response.ok) return null;
      return response.json().then(function (body) {
        return body && Array.isArray(body.days) && body.days.every(function (d) {
          return d && typeof d.day === "string" && typeof d.runs === "number";
        }) ? url.href : null;
      });
    }).catch(function () { return null; });
  }
  // A board named for this page on another site that did not answer (it must allow this
  // page's site): the line says so, by the board's host.
  var boardMissed = "";
  function named(where) {
    return probe(where).then(function (base) {
      var url = null;
      try { url = new URL(where, location.href); } catch (e) { /* no address at all */ }
      if (!base && url && url.origin !== location.origin) boardMissed = url.host;
      return base;
    });
  }
  function findBoard() {
    var asked = params.get("board");
    if (asked) return named(asked);
    if (location.protocol === "file:") return Promise.resolve(null);
    // board.json beside the page names its board ("" for none); without it, the page's own site
    // is asked. Anything but JSON of that shape (a page, a host's "not found") names nothing.
    return fetch("board.json", { cache: "no-cache" }).then(function (response) {
      return response.ok ? response.json() : {};
    }).catch(function () { return {}; }).then(function (setting) {
      if (setting && typeof setting.board === "string") return setting.board ? named(setting.board) : null;
      return probe("/");
    });
  }
  var boardFound = findBoard().then(function (base) { boardBase = base; return base; });

  // ---- ?watch=ID: the run's bytes go where replays.js looks for them, and the page reloads
  // to watch it; the address keeps ?watch=ID ----
  var watching = null;
  try {
    watching = JSON.parse(sessionStorage.getItem(WatchKey) || "null");
    sessionStorage.removeItem(WatchKey);
  } catch (e) { watching = null; }
  var watch = /^[0-9]{1,18}$/.test(params.get("watch") || "") ? params.get("watch") : null;
  var boardAsked = params.get("board") ? "board=" + encodeURIComponent(params.get("board")) : "";
  if (watching && watching.id) {
    // This page was reloaded to watch it: the address says which run it is, as it did.
    history.replaceState(null, "", location.pathname + "?watch=" + watching.id + (boardAsked ? "&" + boardAsked : ""));
  } else if (watch) {
    Module["preRun"] = Module["preRun"] || [];
    Module["preRun"].push(function () {
      addRunDependency("board-watch");  // the game waits while the run is fetched
      var giveUp = function (text) {
        say(text);
        removeRunDependency("board-watch");
      };
      boardFound.then(function (base) {
        if (!base) return giveUp("run " + watch + ": no board answers here");
        var about = fetch(base + "api/runs/" + watch).then(function (r) { return r.ok ? r.json() : null; })
          .catch(function () { return null; });
        return Promise.all([fetch(base + "api/runs/" + watch + ".qbr"), about]).then(function (got) {
          // A run of another release's rules would play here as a different game: it is said
          // instead (the game's own check says so too, should the number not be asked yet).
          var run = got[1], ours = null;
          try { ours = Module["_webRules"](); } catch (e) { ours = null; }
          if (run && run.rules && ours && run.rules !== ours)
            throw new Error((run.name ? run.name + "'s voyage" : "this run") + " was played under rules " + run.rules +
                            " by another release of the game; this page plays rules " + ours + ", so it cannot show it");
          // A run of a day still open is sealed (403): the board's sentence says when it opens.
          if (got[0].status === 403)
            return got[0].json().then(function (body) { throw new Error(body.error); });
          if (!got[0].ok) throw new Error("the board has no run " + watch);
          return got[0].arrayBuffer().then(function (buffer) {
            var title = run && run.name ? run.name + "'s voyage of " + run.day + ", " + run.gold + " gold (run " + watch + ")"
                                        : "run " + watch;
            // Handed over as an opened file is (web/store.js), whatever its size.
            Module["qbHandOver"](title, new Uint8Array(buffer), function (error) {
              if (error) return giveUp("run " + watch + ": " + (error.name || error));
              try { sessionStorage.setItem(WatchKey, JSON.stringify({ id: watch })); } catch (e) { /* the address loses it */ }
              location.replace(location.pathname + (boardAsked ? "?" + boardAsked : ""));
            });
          });
        }).catch(function (error) { giveUp("run " + watch + ": " + (error.message || error)); });
      });
    });
    return;
  }

  // ---- the daily games this page can send ----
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
  // The newest day's best game (daily-DAY.qbr) the board may still take (the page's clock may
  // be a day off the board's), with the last game's gold when it was of that day.
  function chosenGame() {
    var days = [];
    try {
      days = FS.readdir(replayFolder).map(function (name) {
        return (/^daily-(\d{4}-\d\d-\d\d)\.qbr$/.exec(name) || [])[1];
      }).filter(Boolean).sort();
    } catch (e) { /* no replays yet */ }
    var day = days[days.length - 1];
    if (!day || day < utcDay(-2)) return null;
    var best = readOr(replayFolder + "daily-" + day + ".qbr");
    if (!isDaily(best) || dayOf(best) !== day) return null;
    var last = readOr(lastReplay);
    var lastGold = isDaily(last) && dayOf(last) === day ? goldOf(last) : goldOf(best);
    return { day: day, bytes: best, gold: goldOf(best), lastGold: lastGold };
  }
  function unsent(game) {
    var sent = get(sentKey(game.day));
    return sent === null || Number(sent) < game.gold;
  }
  // ---- the line under the picture and the sheet over the page ----
  var line = document.getElementById("board-line");
  function button(text, id) {
    var b = element("button", text, "board-button");
    b.type = "button";
    if (id) b.id = id;
    return b;
  }
  // Narrow beside the d-pad (a phone turned): the legend must fit the window's height.
  var shownNarrow = null;
  function isNarrow() { return !!line && !!line.parentNode && line.parentNode.clientWidth < 240; }
  window.addEventListener("resize", function () {
    if (shownNarrow !== null && isNarrow() !== shownNarrow) fillLine();
  });
  function fillLine() {
    if (!line) return;
    line.textContent = "";
    var narrow = shownNarrow = isNarrow();
    // Beside the d-pad of a phone turned, the legend has room for one button at most.
    if (!boardBase) {
      if (!narrow) line.appendChild(element("span", boardMissed
        ? "The daily board at " + boardMissed + " does not answer this page, so scores stay in this browser; keep a game by downloading its replay."
        : "Scores stay in this browser (no daily board here); keep a game by downloading its replay."));
      relayout();
      return;
    }
    if (!narrow) {
      var link = element("a", "Today's board");
      link.href = boardBase;
      link.id = "board-link";
      line.appendChild(link);
      line.appendChild(document.createTextNode(" "));
    }
    // One button: the send while the day's best is not on the board, else the name; both open
    // the sheet, which holds both and the link to the board.
    var game = Module["calledRun"] ? chosenGame() : null, who = heldName(), open;
    if (game && unsent(game)) {
      open = button(narrow ? "Send " + game.gold + " gold" : "Send the day's best (" + game.gold + " gold)", "board-offer");
      open.setAttribute("aria-label", "Send the day's best (" + game.gold + " gold)");
      open.addEventListener("click", function () { openSheet(true); });
    } else {
      open = button(narrow ? "Board" : who ? "Name: " + who : "Your name", "board-name");
      open.setAttribute("aria-label", "The daily board and your name");
      open.addEventListener("click", function () { openSheet(false); });
    }
    line.appendChild(open);
    // Its room is the version line's, which a phone turned can do without.
    if (line.parentNode) line.parentNode.classList.toggle("board-narrow", narrow);
    relayout();
  }

  // The sheet's script comes the first time it opens (web/board-sheet.js).
  var sheetLoading = null;
  function openSheet(toSend) {
    if (!sheetLoading) {
      sheetLoading = new Promise(function (resolve) {
        var script = element("script");
        script.src = "board-sheet.js";
        script.onload = function () {
          resolve(window.qbBoardSheet ? window.qbBoardSheet({
            base: boardBase, NameKey: NameKey, get: get, set: set, drop: drop, tokenKey: tokenKey,
            pendingKey: pendingKey, sentKey: sentKey, heldName: heldName, nameFault: nameFault,
            keyFault: keyFault, element: element, button: button, chosenGame: chosenGame,
            unsent: unsent, fillLine: fillLine, utcDay: utcDay }) : null);
        };
        script.onerror = function () { sheetLoading = null; resolve(null); };
        document.head.appendChild(script);
      });
    }
    sheetLoading.then(function (sheet) {
      if (sheet) sheet.open(toSend);
      else say("The board's sheet could not be fetched; try again.");
    });
  }

  // ---- when the board has answered and the saves are in: the line, refreshed at each save ----
  var saved = Module["qbSaved"];
  Module["qbSaved"] = function () {
    if (saved) saved();
    boardFound.then(fillLine);
  };
  Module["postRun"] = Module["postRun"] || [];
  Module["postRun"].push(function () { boardFound.then(fillLine); });
  boardFound.then(fillLine);
})();
