// board-sheet.js: the daily board's sheet over the game's page: the send of the day's best, the
// name this browser holds and the link (with its QR code) that moves it to another device.
// Fetched by web/board.js the first time the sheet opens, so a first visit does not carry it;
// board.js hands over what it knows of the board, the saved games and this browser's names.
window.qbBoardSheet = function (b) {
  var boardBase = b.base, NameKey = b.NameKey, get = b.get, set = b.set, drop = b.drop;
  var tokenKey = b.tokenKey, pendingKey = b.pendingKey, sentKey = b.sentKey, heldName = b.heldName;
  var nameFault = b.nameFault, keyFault = b.keyFault, element = b.element, button = b.button;
  var chosenGame = b.chosenGame, unsent = b.unsent, fillLine = b.fillLine, utcDay = b.utcDay;
  var sheet = null, parts = {};
  var style = element("style");
  style.textContent = [
    "#board-sheet { position: fixed; left: 0; top: 0; right: 0; bottom: 0; z-index: 10; overflow-y: auto;",
    "  overscroll-behavior: contain; touch-action: pan-y; background: #0b1a2a; color: #dde; }",
    "#board-sheet[hidden] { display: none; }",
    "#board-sheet button, #board-sheet input { font: inherit; color: #eee; background: #246; border: 1px solid #9cf;",
    "  border-radius: 6px; padding: 0 10px; min-height: 44px; min-width: 44px; cursor: pointer;",
    "  box-sizing: border-box; max-width: 100%; }",
    "#board-sheet input { background: #111; cursor: text; width: 100%; margin: 4px 0; }",
    "#board-sheet button:disabled { opacity: 0.5; cursor: default; }",
    ".board-inner { max-width: 36em; margin: 0 auto; padding: 8px 12px 24px; font-size: 16px; overflow-wrap: anywhere; }",
    ".board-inner a { color: #9cf; }",
    ".board-top { display: flex; flex-wrap: wrap; gap: 8px; align-items: center; justify-content: space-between; }",
    ".board-top h2 { margin: 0; }",
    ".board-inner label { display: block; }",
    ".board-inner output { display: block; margin: 6px 0; color: #fc6; }",
    ".board-key-link { display: block; word-break: break-all; margin: 8px 0; font-family: monospace; color: #eee !important; }",
    ".board-qr { display: block; margin: 12px 0; max-width: 100%; height: auto; image-rendering: pixelated; }",
    ".board-day { white-space: nowrap; }",
    ".board-share-line { font-family: monospace; color: #eee; overflow-wrap: anywhere; }"].join("\n");
  document.head.appendChild(style);

  // Text with its dates kept whole on a narrow screen (never "2027-01-" and "10").
  function putText(parent, text) {
    text.split(/(\d{4}-\d\d-\d\d)/).forEach(function (part, i) {
      if (i % 2) parent.appendChild(element("span", part, "board-day"));
      else if (part) parent.appendChild(document.createTextNode(part));
    });
  }
  function ordinal(n) {
    var tens = n % 100, last = n % 10;
    return n + (tens > 10 && tens < 14 ? "th" : last === 1 ? "st" : last === 2 ? "nd" : last === 3 ? "rd" : "th");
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
    if (status === 403) return "The board takes games only from its own pages and the sites it allows.";
    if (status === 429 && /header/.test(said)) return "A game sent from here did not play back as recorded; send again" + seconds + ".";
    if (status === 429) return "Too many games sent from here; send again" + seconds + ".";
    if (status === 413) return "This game is too large to be a replay.";
    if (status === 503) return "The board is busy; send again" + seconds + ".";
    if (status >= 500) return "The board could not store it; send again later.";
    if (/not a daily/.test(said)) return "Only the daily voyage goes on the board.";
    var day = /this one is of (\d{4}-\d\d-\d\d)/.exec(said);
    if (day) return "The board takes voyages of the last 30 days (UTC); this one is of " + day[1] + ".";
    if (/finished game/.test(said)) return "Only a finished game goes on the board.";
    if (/two hours/.test(said)) return "Games longer than two hours of play are not ranked.";
    if (/does not end as/.test(said)) return "Played again on the board, this game did not end as recorded, so it was not stored.";
    if (/usable replay/.test(said)) return "The board cannot read this replay.";
    if (/name must/.test(said)) return nameFault(who) || "The board does not take this name.";
    return said || "The board refused it (" + status + ").";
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

  // The run's line to paste in a chat, after what the send said, with a button that copies it.
  function showShare(answer, line) {
    if (!line) return;
    var box = element("p", "", "board-share");
    box.appendChild(element("span", line, "board-share-line"));
    var copy = element("button", "Copy");
    copy.type = "button";
    var told = element("span");
    copy.addEventListener("click", function () {
      var failed = function () { told.textContent = " Select the line and copy it."; };
      if (navigator.clipboard && navigator.clipboard.writeText)
        navigator.clipboard.writeText(line).then(function () { told.textContent = " Copied."; }, failed);
      else failed();
    });
    box.appendChild(document.createTextNode(" "));
    box.appendChild(copy);
    box.appendChild(told);
    answer.appendChild(box);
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
        var told = function (text) { tell(text, body.day); showShare(answer, body.share); };
        // Sent after its day closed: kept beneath that day's board, with no place on it.
        if (body.late) return told(body.note || "Kept as a late run of " + body.day + ", not ranked.");
        // Where the name stands now: this game, or a better one sent before it.
        return fetch(boardBase + "api/days/" + body.day, { cache: "no-store" }).then(function (r) { return r.json(); })
          .then(function (day) {
            var row = (day.runs || []).filter(function (r) { return r.name.toLowerCase() === body.name.toLowerCase(); })[0];
            var when = body.day === utcDay(0) ? "today" : "of " + body.day;
            if (!row) return told("Stored: " + body.gold + " gold on " + body.day + ".");
            if (row.id !== body.id)
              return told("Stored. Your best " + when + " stays " + row.gold + " gold, " + ordinal(row.rank) + ".");
            told("On the board: " + ordinal(row.rank) + " with " + row.gold + " gold on " + body.day + ".");
          }).catch(function () { told("Stored: " + body.gold + " gold on " + body.day + "."); });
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

  return { open: openSheet };
};
