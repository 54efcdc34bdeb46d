// store.js: the saved home in the browser's storage, run inside the generated quillbrine.js
// before the game starts. Each copy of the page keeps its own IndexedDB database, named after
// the folder the page is served from, with one record per file of the game's .Quillbrine/
// folder: { data: the bytes, time: when the game wrote them (ms), rank: the score or gold they
// hold, or null }. The game writes its files into the in-memory home as on the desktop and
// then calls Module.qbSaveToBrowser(); each save merges the files one by one in a single
// read-write transaction, so tabs and windows of the same copy never undo each other's saves:
// the score file only ever rises, best.qbr and the daily replays (daily-*.qbr) are replaced only
// by a replay of more gold, every other file (last.qbr) by a later one, and nothing is deleted.
// What the merge keeps comes back into the in-memory home, so a tab sees another's best at its
// next save. A file counts as kept only once the transaction that wrote it has committed: a save
// the browser refuses (a full quota aborts it at commit) is tried again at the next save, and the
// page says so once. Where there is no storage, or it does not answer within two seconds, the
// game plays on with its saves kept for this visit only, and the page says so.
(function () {
  var home = "/home/web_user/.Quillbrine/";
  // The page's folder on its site: "/" at a site's root, "/games/quillbrine/" below it.
  var scope = location.pathname.replace(/[^\/]*$/, "") || "/";
  var databaseName = "quillbrine " + scope;
  var OpenTimeoutMs = 2000;
  var NoStorage = "Scores will not be kept: this browser gives the page no storage, " +
                  "so the game plays without saving.";
  var Newer = "Scores will not be kept here: a newer version of the game keeps them now; ";
  var Sandboxed = "Scores will not be kept and there is no sound: this frame is sandboxed " +
                  "without allow-same-origin.";
  var db = null;        // the open database, or null: saves stay in this page's memory
  var known = {};       // key -> the local file's stamp when it last matched the merge
  var handed = null;    // a replay another page of this tab left here to be watched

  function notice(text) { if (window.qbNotice) window.qbNotice("storage", text); }

  // ---- the files of the home that are kept, by key (their path below .Quillbrine/) ----
  function keptKey(key) {
    return key === "score" || /^replays\/[^\/]+\.qbr$/.test(key);
  }
  function localKeys() {
    var keys = [];
    function walk(folder, prefix) {
      var names;
      try { names = FS.readdir(home + folder); } catch (e) { return; }
      names.forEach(function (name) {
        if (name === "." || name === "..") return;
        var key = prefix + name;
        var stat = FS.stat(home + key);
        if (FS.isDir(stat.mode)) { if (key === "replays") walk(key, key + "/"); }
        else if (keptKey(key)) keys.push(key);
      });
    }
    walk("", "");
    return keys;
  }
  // A file changes node with every save of the game (written aside, then renamed over), and
  // its time and size with every other write.
  function stampOf(key) {
    var stat = FS.stat(home + key);
    return stat.ino + ":" + stat.mtime.getTime() + ":" + stat.size;
  }

  // What a file is worth when two copies of it meet: the score file's number (read as the
  // game reads it; null without digits), a best replay's final gold (read by the game's own
  // replay reader, whatever the format version; null when it cannot be read).
  function rankOf(key, path) {
    if (key === "score") {
      var found = /^\s*([+-]?)(\d+)/.exec(FS.readFile(path, { encoding: "utf8" }));
      return found ? Number(found[1] + found[2]) : null;
    }
    if (!ranksByGold(key) || !Module["calledRun"]) return null;
    var gold = Module["ccall"]("webReplayGold", "number", ["string"], [path]);
    return gold === -2147483648 ? null : gold;
  }
  function ranksByGold(key) { return key === "replays/best.qbr" || /^replays\/daily-[^\/]*\.qbr$/.test(key); }
  function rankOfBytes(key, bytes) {
    var scratch = "/tmp/rank.qbr";
    FS.writeFile(scratch, bytes);
    var rank = rankOf(key, scratch);
    FS.unlink(scratch);
    return rank;
  }

  // Whether the page's own file beats the stored one.
  function localWins(key, local, stored) {
    if (!stored) return true;
    if (!local.changed) return false;
    if (key === "score" || ranksByGold(key)) {
      var storedRank = stored.rank !== undefined && stored.rank !== null ? stored.rank
                     : rankOfBytes(key, stored.data);
      if (local.rank === null) return false;
      return storedRank === null || local.rank > storedRank;
    }
    return local.time >= stored.time;
  }

  function putLocal(key, record) {
    var path = home + key;
    FS.mkdirTree(path.replace(/\/[^\/]*$/, ""));
    FS.writeFile(path, record.data);
    FS.utime(path, record.time, record.time);
    known[key] = stampOf(key);
  }

  // ---- the save: merged file by file in one transaction ----
  var saving = false, saveAgain = false;
  var refused = false;     // the last save was refused; the page has said so
  var markToWrite = null;  // the record of older builds' saves taken over, for the next save
  function saved() { if (Module["qbSaved"]) Module["qbSaved"](); }
  function save() {
    if (saving) { saveAgain = true; return; }
    if (!db) { saved(); return; }
    saving = true;
    var local = {};
    localKeys().forEach(function (key) {
      var stamp = stampOf(key), path = home + key, changed = known[key] !== stamp;
      // Only a changed file's worth is looked at: a file this save does not write needs none.
      local[key] = { changed: changed, stamp: stamp, time: FS.stat(path).mtime.getTime(), data: FS.readFile(path),
                     rank: changed && (key === "score" || ranksByGold(key)) ? rankOf(key, path) : null };
    });
    var fromStore = {};   // key -> the stored record that wins, for the in-memory home
    var matched = {};     // key -> the local stamp that matches the store once this commits
    var mark = markToWrite;
    var transaction;
    try {
      transaction = db.transaction("files", "readwrite");
    } catch (error) {
      return failed(error);
    }
    var files = transaction.objectStore("files");
    var keysRead = files.getAllKeys(), recordsRead = files.getAll();
    recordsRead.onsuccess = function () {
      var stored = {};
      keysRead.result.forEach(function (key, i) { stored[key] = recordsRead.result[i]; });
      Object.keys(local).forEach(function (key) {
        var mine = local[key];
        if (localWins(key, mine, stored[key])) {
          files.put({ data: mine.data, time: mine.time, rank: mine.rank }, key);
          matched[key] = mine.stamp;
        } else if (!sameBytes(mine.data, stored[key].data)) {
          fromStore[key] = stored[key];
        } else {
          matched[key] = mine.stamp;
        }
      });
      Object.keys(stored).forEach(function (key) {
        if (!local[key] && keptKey(key)) fromStore[key] = stored[key];
      });
      if (mark) files.put(mark, TakenOver);
    };
    transaction.oncomplete = function () {
      saving = false;
      Object.keys(matched).forEach(function (key) { known[key] = matched[key]; });
      if (mark && markToWrite === mark) markToWrite = null;
      if (refused) { refused = false; notice(""); }
      // The game wrote again meanwhile: what it wrote is merged first.
      if (saveAgain) { saveAgain = false; save(); return; }
      Object.keys(fromStore).forEach(function (key) { putLocal(key, fromStore[key]); });
      saved();
    };
    transaction.onabort = function () { failed(transaction.error); };
  }
  // A refused save leaves every file as it was before it, so the next save writes them again.
  function failed(error) {
    saving = false;
    saveAgain = false;
    if (!refused) {
      refused = true;
      console.warn("Quillbrine cannot save to the browser's storage: " + error);
      notice("The browser's storage refused to save the scores" +
             (error && error.name ? " (" + error.name + ")" : "") + "; the game tries again at its next save.");
    }
    saved();
  }
  function sameBytes(a, b) {
    if (!a || !b || a.length !== b.length) return false;
    for (var i = 0; i < a.length; i++) if (a[i] !== b[i]) return false;
    return true;
  }
  Module["qbSaveToBrowser"] = save;
  // Tests: true while a save is under way.
  Module["qbSaving"] = function () { return saving || saveAgain; };
  Module["qbStoreName"] = databaseName;

  // ---- opening: the stored files come into the home before the game's first frame ----
  function open(done) {
    var finished = false;
    function finish(opened, why) {
      if (finished) { if (opened) opened.close(); return; }
      finished = true;
      db = opened;
      if (!db) {
        if (why) console.warn("Quillbrine plays without saving: " + why);
        notice(window.qbSandboxed ? Sandboxed : NoStorage);
      }
      done();
    }
    var request;
    try {
      if (!window.indexedDB) return finish(null, "no IndexedDB");
      request = indexedDB.open(databaseName, 1);
    } catch (error) {
      return finish(null, error);   // a sandboxed frame without its own origin
    }
    var timer = setTimeout(function () { finish(null, "IndexedDB did not answer"); }, OpenTimeoutMs);
    request.onupgradeneeded = function () {
      var database = request.result;
      database.createObjectStore("files");
      database.createObjectStore("handed");
    };
    request.onsuccess = function () {
      clearTimeout(timer);
      var database = request.result;
      // Another tab of a newer build asking for the database gets it; this page keeps nothing
      // from then on and asks to be reloaded into that build.
      database.onversionchange = function () {
        database.close();
        db = null;
        sayNewer();
      };
      finish(database);
    };
    request.onerror = function (event) {
      clearTimeout(timer);
      if (event && event.preventDefault) event.preventDefault();
      if (request.error && request.error.name === "VersionError" && !finished) {
        // A newer build keeps this copy's saves: this page must be reloaded into it.
        finished = true;
        sayNewer();
        return done();
      }
      finish(null, request.error);
    };
  }
  function sayNewer() {
    if (window.qbNotice) window.qbNotice("storage", Newer, "reload", function () { location.reload(); });
  }

  // Builds before this one kept the home in a database named after it, shared by every copy
  // on the site. Its files come into this copy's home and are merged by the next save, which
  // also records, beside the files, the time of the newest one taken: until that record is
  // there (a visit whose old database did not answer, a tab closed before the save) every visit
  // takes them over again, and after it every visit takes what a page of an earlier build,
  // still open, saved there since. The merge's rules keep the better of each.
  var TakenOver = "older builds' saves taken over";
  var takenUpTo = null;   // the time of the newest file taken over so far, or null for none yet
  var OldDatabase = "/home/web_user", oldPrefix = OldDatabase + "/.Quillbrine/";
  function takeOver(done) {
    var finished = false, found = [];
    // complete: the old database was read to its end (or there is none).
    var finish = function (complete) {
      if (finished) return;
      finished = true;
      clearTimeout(timer);
      var newest = takenUpTo === null ? -Infinity : takenUpTo, taken = false;
      if (complete) found.forEach(function (file) {
        newest = Math.max(newest, file.time);
        if (!worthTaking(file.key, file.data, file.time)) return;
        putLocal(file.key, { data: file.data, time: file.time || Date.now() });
        known[file.key] = "taken over";   // not yet in this copy's store: the save keeps it
        taken = true;
      });
      if (complete && found.length) markToWrite = { time: newest };
      done(complete && found.length > 0);
    };
    var timer = setTimeout(function () { finish(false); }, OpenTimeoutMs);
    var request;
    try { request = indexedDB.open(OldDatabase); } catch (error) { return finish(true); }
    // Where there is none, none is made.
    request.onupgradeneeded = function (event) {
      if (event.oldVersion === 0) request.transaction.abort();
    };
    request.onerror = function (event) {
      if (event && event.preventDefault) event.preventDefault();
      finish(true);
    };
    request.onsuccess = function () {
      var old = request.result;
      if (finished || !old.objectStoreNames.contains("FILE_DATA")) { old.close(); return finish(true); }
      var cursor = old.transaction("FILE_DATA").objectStore("FILE_DATA").openCursor();
      cursor.onsuccess = function () {
        var at = cursor.result;
        if (at && !finished) {
          var key = String(at.key).slice(oldPrefix.length), value = at.value;
          var time = value && value.timestamp ? new Date(value.timestamp).getTime() || 0 : 0;
          if (String(at.key).indexOf(oldPrefix) === 0 && keptKey(key) && value && value.contents &&
              (takenUpTo === null || time > takenUpTo))
            found.push({ key: key, data: new Uint8Array(value.contents), time: time });
          at.continue();
          return;
        }
        old.close();
        finish(true);
      };
      cursor.onerror = function () { old.close(); finish(false); };
    };
  }
  // Whether an older build's file may replace the home's before the merge: never a lower score
  // (the game reads its best at power-on) nor an older file of those kept by time; a best or
  // daily replay always, as the merge weighs its gold once the game runs.
  function worthTaking(key, data, time) {
    var path = home + key;
    try { FS.stat(path); } catch (e) { return true; }
    if (key === "score") {
      var mine = rankOf(key, path), theirs = rankOfBytes(key, data);
      return theirs !== null && (mine === null || theirs > mine);
    }
    if (ranksByGold(key)) return true;
    return time > FS.stat(path).mtime.getTime();
  }

  function load(done) {
    var transaction = db.transaction(["files", "handed"], "readwrite");
    var files = transaction.objectStore("files");
    var keysRead = files.getAllKeys(), recordsRead = files.getAll();
    recordsRead.onsuccess = function () {
      keysRead.result.forEach(function (key, i) {
        if (keptKey(key)) putLocal(key, recordsRead.result[i]);
        if (key === TakenOver) takenUpTo = recordsRead.result[i].time;
      });
    };
    takeHanded(transaction.objectStore("handed"));
    transaction.oncomplete = done;
    transaction.onabort = function () {
      console.warn("Quillbrine cannot read the browser's storage: " + transaction.error);
      db = null;
      notice(NoStorage);
      done();
    };
  }

  // ---- a replay handed from this page to its reload (web/replays.js) ----
  // The tab's window name carries a ticket for the record (the name survives a reload; what
  // the host's frame was named is kept after the ticket); without storage the name carries
  // the file itself.
  var Ticket = "quillbrine-watch ";
  function readTicket() {
    var name = window.name || "";
    if (name.indexOf(Ticket) !== 0) return null;
    var end = name.indexOf("\n"), header;
    try { header = JSON.parse(name.slice(Ticket.length, end < 0 ? name.length : end)); } catch (e) { header = null; }
    window.name = header && header.previous ? header.previous : "";
    if (!header) return null;
    if (!header.key) handed = { name: header.name, data: textToBytes(end < 0 ? "" : name.slice(end + 1)) };
    return header.key || null;
  }
  var ticket = readTicket();
  function takeHanded(store) {
    // Older ones than an hour were left by a tab that never reloaded.
    var cursor = store.openCursor();
    cursor.onsuccess = function () {
      var at = cursor.result;
      if (!at) return;
      if (at.key === ticket) handed = at.value;
      if (at.key === ticket || Date.now() - at.value.time > 3600000) at.delete();
      at.continue();
    };
  }
  function bytesToText(bytes) {
    var parts = [];
    for (var i = 0; i < bytes.length; i += 32768)
      parts.push(String.fromCharCode.apply(null, bytes.subarray(i, i + 32768)));
    return parts.join("");
  }
  function textToBytes(text) {
    var bytes = new Uint8Array(text.length);
    for (var i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
    return bytes;
  }
  // Keeps a replay for the reloaded page; calls back with null when kept, else what failed.
  Module["qbHandOver"] = function (name, bytes, done) {
    var previous = window.name && window.name.indexOf(Ticket) !== 0 ? window.name : "";
    if (!db) {
      window.name = Ticket + JSON.stringify({ name: name, previous: previous }) + "\n" + bytesToText(bytes);
      done(null);
      return;
    }
    var key = Date.now().toString(36) + "-" + Math.random().toString(36).slice(2);
    var transaction;
    try { transaction = db.transaction("handed", "readwrite"); } catch (error) { done(error); return; }
    transaction.objectStore("handed").put({ name: name, data: bytes, time: Date.now() }, key);
    transaction.oncomplete = function () {
      window.name = Ticket + JSON.stringify({ key: key, previous: previous });
      done(null);
    };
    transaction.onabort = function () { done(transaction.error); };
  };

  Module["preRun"] = Module["preRun"] || [];
  Module["preRun"].push(function () {
    // Tests read and write the home's files through this.
    Module["qbFS"] = FS;
    addRunDependency("qb-saves");
    open(function () {
      var go = function () {
        if (handed && Module["qbWatch"]) Module["qbWatch"](handed.name, handed.data);
        removeRunDependency("qb-saves");
      };
      if (!db) return go();
      load(function () {
        if (!db) return go();
        takeOver(function (read) {
          // The merge weighs replays with the game's own reader, there once the game runs.
          if (read) Module["postRun"].push(save);
          go();
        });
      });
    });
  });
})();
