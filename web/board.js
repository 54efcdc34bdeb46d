// board.js: the page's side of a daily board, run inside the generated quillbrine.js after
// replays.js and daily.js. The page asks whether a board is there (?board=URL, else the board
// named in board.json beside the page, else the folder above the page's, where a board serves
// its game under /play/), and takes only an answer of the board's own shape. With a board: a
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
  // Text with its dates kept whole on a narrow screen (never "2027-01-" and "10").
  function putText(parent, text) {
    text.split(/(\d{4}-\d\d-\d\d)/).forEach(function (part, i) {
      if (i % 2) parent.appendChild(element("span", part, "board-day"));
      else if (part) parent.appendChild(document.createTextNode(part));
    });
  }
  function relayout() { window.dispatchEvent(new Event("resize")); }
  function say(text) {
    var line = document.getElementById("replay-line");
    if (line) line.textContent = text;
    relayout();
  }
  function ordinal(n) {
    var tens = n % 100, last = n % 10;
    return n + (tens > 10 && tens < 14 ? "th" : last === 1 ? "st" : last === 2 ? "nd" : last === 3 ? "rd" : "th");
  }
  function utcDay(offsetDays) {
    return new Date(Date.now() + offsetDays * 86400000).toISOString().slice(0, 10);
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
  function findBoard() {
    var asked = params.get("board");
    if (asked) return probe(asked);
    if (location.protocol === "file:") return Promise.resolve(null);
    return fetch("board.json", { cache: "no-cache" }).then(function (response) {
      return response.ok ? response.json() : {};
    }).catch(function () { return {}; }).then(function (setting) {
      var where = setting && typeof setting.board === "string" ? setting.board : "../";
      return where ? probe(where) : null;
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
  if (watching && watching.id) {
    // This page was reloaded to watch it: the address says which run it is, as it did.
    history.replaceState(null, "", location.pathname + "?watch=" + watching.id);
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
          if (!got[0].ok) throw new Error("the board has no run " + watch);
          return got[0].arrayBuffer().then(function (buffer) {
            var run = got[1];
            var title = run && run.name ? run.name + "'s voyage of " + run.day + ", " + run.gold + " gold (run " + watch + ")"
                                        : "run " + watch;
            // Handed over as an opened file is (web/store.js), whatever its size.
            Module["qbHandOver"](title, new Uint8Array(buffer), function (error) {
              if (error) return giveUp("run " + watch + ": " + (error.name || error));
              try { sessionStorage.setItem(WatchKey, JSON.stringify({ id: watch })); } catch (e) { /* the address loses it */ }
              location.replace(location.pathname);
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
  // A token this page makes itself before the first send under a free name, so an answer lost on
  // the way loses nothing: 32 random bytes as 64 hex digits (the board keeps only their hash).
  function makeToken() {
    var bytes = new Uint8Array(32);
    crypto.getRandomValues(bytes);
    return Array.prototype.map.call(bytes, function (b) { return (b < 16 ? "0" : "") + b.toString(16); }).join("");
  }
  // Keys typed into a field are the field's, not the game's.
  function keepKeys(input) {
    ["keydown", "keyup"].forEach(function (type) {
      input.addEventListener(type, function (event) { event.stopPropagation(); });
    });
  }
  // The keys go back to the game.
  function backToGame() {
    if (document.activeElement && document.activeElement.blur) document.activeElement.blur();
    var canvas = Module["canvas"];
    if (canvas && canvas.focus) canvas.focus();
  }

  // ---- the board's answers in a player's words ----
  function refusal(status, body, wait, who) {
    var said = (body && body.error) || "";
    var seconds = wait ? " in " + wait + (wait === "1" ? " second" : " seconds") : " later";
    if (status === 401 || (status === 403 && /token/.test(said)))
      return "This name is taken. If it is yours, open the link from your other device.";
    if (status === 403) return "The board takes games only from its own pages.";
    if (status === 429 && /header/.test(said)) return "A game sent from here did not play back as recorded; send again" + seconds + ".";
    if (status === 429) return "Too many games sent from here; send again" + seconds + ".";
    if (status === 413) return "This game is too large to be a replay.";
    if (status === 503) return "The board is busy; send again" + seconds + ".";
    if (status >= 500) return "The board could not store it; send again later.";
    if (/not a daily/.test(said)) return "Only the daily voyage goes on the board.";
    var day = /this one is of (\d{4}-\d\d-\d\d)/.exec(said);
    if (day) return "The board takes only today's and yesterday's voyages (UTC); this one is of " + day[1] + ".";
    if (/finished game/.test(said)) return "Only a finished game goes on the board.";
    if (/two hours/.test(said)) return "Games longer than two hours of play are not ranked.";
    if (/does not end as/.test(said)) return "Played again on the board, this game did not end as recorded, so it was not stored.";
    if (/usable replay/.test(said)) return "The board cannot read this replay.";
    if (/name must/.test(said)) return nameFault(who) || "The board does not take this name.";
    return said || "The board refused it (" + status + ").";
  }

  // ---- the line under the picture and the sheet over the page ----
  var line = document.getElementById("board-line");
  var sheet = null, parts = {};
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
      if (!narrow) line.appendChild(element("span", "Scores stay in this browser (no daily board here)."));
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

  function makeSheet() {
    sheet = element("div");
    sheet.id = "board-sheet";
    sheet.setAttribute("role", "dialog");
    sheet.setAttribute("aria-label", "The daily board");
    sheet.hidden = true;
    var inner = element("div", "", "board-inner");
    sheet.appendChild(inner);
    var top = element("div", "", "board-top");
    top.appendChild(element("h2", "The daily board"));
    var close = button("Back to the game", "board-close");
    close.addEventListener("click", closeSheet);
    top.appendChild(close);
    inner.appendChild(top);
    var boardLink = element("a", "See today's board");
    boardLink.href = boardBase;
    inner.appendChild(element("p")).appendChild(boardLink);

    // The send.
    var form = element("form");
    form.id = "board-send";
    var what = element("p", "", "board-game");
    var label = element("label", "Name ");
    var name = element("input");
    name.name = "name";
    name.maxLength = 16;
    name.autocomplete = "nickname";
    name.value = get(NameKey) || "";
    label.appendChild(name);
    var send = element("button", "Send");
    var answer = element("output");
    [what, label, send, answer].forEach(function (e) { form.appendChild(e); });
    keepKeys(name);
    inner.appendChild(form);
    name.addEventListener("input", function () { answer.textContent = nameFault(name.value) && name.value ? nameFault(name.value) : ""; });
    form.addEventListener("submit", function (event) {
      event.preventDefault();
      sendGame(name.value, answer);
    });

    // The name on another device.
    var device = element("section");
    device.id = "board-device";
    device.appendChild(element("h3", "Use this name on another device"));
    var held = element("div", "", "board-held");
    device.appendChild(held);
    device.appendChild(element("p", "Came from another device? Open its link here, or paste the link:"));
    var paste = element("input");
    paste.name = "token";
    paste.placeholder = "the link from your other device";
    paste.autocomplete = "off";
    var use = button("Use it", "board-use");
    var told = element("output");
    device.appendChild(paste);
    device.appendChild(use);
    device.appendChild(told);
    keepKeys(paste);
    inner.appendChild(device);
    use.addEventListener("click", function () {
      var text = paste.value.trim(), who = name.value, key = text;
      var link = /#(.*)$/.exec(text);
      if (link) {
        var fragment = new URLSearchParams(link[1]);
        who = fragment.get("name") || "";
        key = fragment.get("key") || "";
      }
      var fault = nameFault(who) || keyFault(key);
      if (fault) { told.textContent = fault; return; }
      set(tokenKey(who), key);
      drop(pendingKey(who));
      set(NameKey, who);
      name.value = who;
      paste.value = "";
      told.textContent = "This browser now sends as " + who + ".";
      showHeld();
      fillLine();
    });
    parts = { what: what, name: name, answer: answer, form: form, held: held };
    // Keys pressed in the sheet are its own (Enter presses its buttons); Escape closes it.
    keepKeys(sheet);
    sheet.addEventListener("keydown", function (event) { if (event.key === "Escape") closeSheet(); });
    document.body.appendChild(sheet);
  }

  // The held name's link, its copy button and its QR code (its script fetched only now).
  var qrLoading = null;
  function showHeld() {
    var held = parts.held, who = heldName();
    held.textContent = "";
    if (!who) {
      held.appendChild(element("p", "This browser holds no name yet: the first game sent under a free name makes it yours."));
      return;
    }
    var link = new URL(".", location.href).href + "#name=" + encodeURIComponent(who) + "&key=" + get(tokenKey(who));
    held.appendChild(element("p", "Open this link on your other device to send as " + who +
                                  " there too. Keep it secret: whoever has it sends under your name."));
    var shown = element("a", link, "board-key-link");
    shown.href = link;
    shown.addEventListener("click", function (event) { event.preventDefault(); });
    held.appendChild(shown);
    var copy = button("Copy the link", "board-copy");
    var told = element("output");
    copy.addEventListener("click", function () {
      var failed = function () { told.textContent = " Select the link above and copy it."; };
      if (navigator.clipboard && navigator.clipboard.writeText)
        navigator.clipboard.writeText(link).then(function () { told.textContent = " Copied."; }, failed);
      else failed();
    });
    held.appendChild(copy);
    held.appendChild(told);
    var picture = element("canvas", "", "board-qr");
    picture.setAttribute("aria-label", "the link as a QR code, for a phone's camera");
    held.appendChild(picture);
    if (!qrLoading) {
      qrLoading = new Promise(function (resolve) {
        var script = element("script");
        script.src = "qrcode.js";
        script.onload = function () { resolve(window.qrcode || null); };
        script.onerror = function () { resolve(null); };
        document.head.appendChild(script);
      });
    }
    qrLoading.then(function (qrcode) {
      if (!qrcode) { picture.hidden = true; return; }
      var code = qrcode(0, "M");
      code.addData(link);
      code.make();
      var count = code.getModuleCount(), cell = 4, quiet = 4;
      picture.width = picture.height = (count + 2 * quiet) * cell;
      var context = picture.getContext("2d");
      context.fillStyle = "#fff";
      context.fillRect(0, 0, picture.width, picture.height);
      context.fillStyle = "#000";
      for (var r = 0; r < count; r++)
        for (var c = 0; c < count; c++)
          if (code.isDark(r, c)) context.fillRect((c + quiet) * cell, (r + quiet) * cell, cell, cell);
    });
  }

  function describe(game) {
    if (!game) return "No daily game to send yet: play today's voyage.";
    return "The day's best game, " + game.gold + " gold on " + game.day +
           (game.lastGold < game.gold ? " (this game's " + game.lastGold + " is not sent)" : "") +
           (unsent(game) ? "" : ", is on the board.");
  }
  function openSheet(toSend) {
    if (!sheet) makeSheet();
    var game = chosenGame();
    parts.what.textContent = "";
    putText(parts.what, describe(game));
    parts.form.querySelector("button").disabled = !game;
    showHeld();
    sheet.hidden = false;
    if (toSend && game) parts.name.focus();
  }
  function closeSheet() {
    if (!sheet) return;
    sheet.hidden = true;
    backToGame();
  }

  function sendGame(who, answer) {
    var game = chosenGame();
    var fault = nameFault(who);
    function tell(text, day) {
      answer.textContent = "";
      putText(answer, text);
      if (day) {
        answer.appendChild(document.createTextNode(" "));
        var link = element("a");
        putText(link, "The board of " + day);
        link.href = boardBase + "days/" + day;
        answer.appendChild(link);
      }
    }
    if (fault) return tell(fault);
    if (!game) return tell("No daily game to send yet.");
    backToGame();
    var token = get(tokenKey(who)), pending = !token;
    if (pending) {
      token = get(pendingKey(who)) || makeToken();
      set(pendingKey(who), token);
    }
    // The name is the board's once it took a game under it with this key.
    var claim = function (name) {
      if (pending) {
        set(tokenKey(who), token);
        drop(pendingKey(who));
      }
      set(NameKey, name);
      set(sentKey(game.day), String(Math.max(game.gold, Number(get(sentKey(game.day)) || 0))));
      parts.what.textContent = "";
      putText(parts.what, describe(game));
      fillLine();
    };
    tell("Sending...");
    fetch(boardBase + "api/runs?name=" + encodeURIComponent(who), {
      method: "POST", body: game.bytes,
      headers: { "Content-Type": "application/octet-stream", Authorization: "Bearer " + token },
    }).then(function (response) {
      return response.json().catch(function () { return null; }).then(function (body) {
        return { status: response.status, body: body, wait: response.headers.get("Retry-After") };
      });
    }).then(function (reply) {
      var body = reply.body;
      if (!body) return tell("No board answered at " + boardBase + "; the game is kept, send it later.");
      if (reply.status === 201) {
        claim(body.name);
        // Where the name stands now: this game, or a better one sent before it.
        return fetch(boardBase + "api/days/" + body.day, { cache: "no-store" }).then(function (r) { return r.json(); })
          .then(function (day) {
            var row = (day.runs || []).filter(function (r) { return r.name.toLowerCase() === body.name.toLowerCase(); })[0];
            var when = body.day === utcDay(0) ? "today" : "of " + body.day;
            if (!row) return tell("Stored: " + body.gold + " gold on " + body.day + ".", body.day);
            if (row.id !== body.id)
              return tell("Stored. Your best " + when + " stays " + row.gold + " gold, " + ordinal(row.rank) + ".", body.day);
            tell("On the board: " + ordinal(row.rank) + " with " + row.gold + " gold on " + body.day + ".", body.day);
          }).catch(function () { tell("Stored: " + body.gold + " gold on " + body.day + ".", body.day); });
      }
      if (reply.status === 409 && body.id) {
        // Sent before (an answer lost on the way): under this name, it was this key that held it.
        if (body.name && body.name.toLowerCase() === who.toLowerCase()) claim(body.name);
        return tell("This game is on the board already, sent as " + body.name + " (run " + body.id + ").", game.day);
      }
      if (pending && (reply.status === 401 || reply.status === 403)) drop(pendingKey(who));
      if (!pending && reply.status === 403 && /token/.test(body.error || ""))
        return tell("The key this browser holds for " + who + " is not the name's: open the link from the device that holds it.");
      tell(refusal(reply.status, body, reply.wait, who));
    }).catch(function () { tell("Not sent: the board cannot be reached. The game is kept; send it later."); });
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
