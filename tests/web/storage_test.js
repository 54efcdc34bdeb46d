// storage_test.js: the page as hosts and players meet it, on one site served by the test:
// tabs racing for the best score with the committed replays in every order, three copies side
// by side (at the root, /games/quillbrine/ and /games/quillbrine-beta/) keeping their saves and
// offline caches apart, other pages beside the root copy left to the network, online and off,
// a new build of one copy announced and let in without touching the game being played,
// storage missing or silent, sandboxed frames, and a replay of the largest size the format
// allows handed to the reloaded page. Run alone it drives headless Chromium over the DevTools
// protocol; firefox_test.js runs the same with Firefox's WebDriver BiDi.
//
// usage: node storage_test.js DIST_DIR [store-faults]   (store-faults: store_faults_test.js alone)
//
// browser: { name, open(url) -> tab, navigate(tab, url) (rejects when nothing loads),
//            evaluate(tab, expression) -> its JSON value, frameEvaluate(tab, expression): the
//            same in the tab's first frame, close(tab) }
"use strict";
const fs = require("fs");
const os = require("os");
const path = require("path");
const H = require("./harness.js");
const { readReplayHeader } = require("./replay_file.js");

const Replays = ["new-best.qbr", "short-loss.qbr", "three-islands.qbr"].map((name) => path.join("tests/replays", name));
const Home = "/home/web_user/.Quillbrine/";
const NoStorage = "Scores will not be kept";

const permutations = (items) => items.length <= 1 ? [items]
  : items.flatMap((item, i) => permutations([...items.slice(0, i), ...items.slice(i + 1)]).map((rest) => [item, ...rest]));

// The site: copies of the build where a host would put them, and pages of its own beside them.
function makeSite(distDir, root, raceCopies) {
  const copy = (where, head = "", title = "") => {
    const folder = path.join(root, where);
    fs.cpSync(distDir, folder, { recursive: true });
    let html = fs.readFileSync(path.join(folder, "index.html"), "utf8");
    if (head) html = html.replace("<head>", `<head><script>${head}</script>`);
    if (title) html = html.replace("<title>Quillbrine</title>", `<title>${title}</title>`);
    fs.writeFileSync(path.join(folder, "index.html"), html);
  };
  copy(".");
  copy("games/quillbrine");
  copy("games/quillbrine-beta");
  for (let i = 0; i < raceCopies; i++) copy(`race-${i}`);
  // No IndexedDB at all, and one whose opening never answers.
  copy("missing", "try { Object.defineProperty(window, 'indexedDB', { value: undefined, configurable: true }); } catch (e) { delete window.indexedDB; }");
  copy("silent", "IDBFactory.prototype.open = function () { return {}; };");
  copy("legacy");
  // A copy whose WebAssembly the host forgot.
  copy("broken");
  for (const file of ["quillbrine.wasm.gz", "quillbrine-wasm.js"]) fs.rmSync(path.join(root, "broken", file));
  const page = (file, title, body = "") => {
    fs.mkdirSync(path.dirname(path.join(root, file)), { recursive: true });
    fs.writeFileSync(path.join(root, file), `<!doctype html><title>${title}</title><p id="own">${title}</p>${body}`);
  };
  page("about.html", "About this site");
  page("blog/index.html", "The blog");
  page("frames/closed.html", "A frame without its origin",
       '<iframe sandbox="allow-scripts" src="/games/quillbrine/?seed=7" width="640" height="480"></iframe>');
  page("frames/open.html", "A frame with its origin",
       '<iframe sandbox="allow-scripts allow-same-origin" src="/games/quillbrine/?seed=7&step" width="640" height="480"></iframe>');
}

async function run(browser, distDir) {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), "qb-storage-"));
  const name = browser.name;
  const replays = Replays.map(readReplayHeader);
  const orders = [...[[0, 1], [1, 0], [0, 2], [2, 0], [1, 2], [2, 1]], ...permutations([0, 1, 2])];
  makeSite(distDir, path.join(work, "site"), orders.length);
  const server = await H.serveBuild(path.join(work, "site"));
  const base = server.base.replace(/\/$/, "");
  const tabs = [];
  const open = async (address) => {
    const tab = await browser.open(base + address);
    tabs.push(tab);
    return tab;
  };
  const close = async (tab) => {
    tabs.splice(tabs.indexOf(tab), 1);
    await browser.close(tab);
  };
  const started = "typeof Module !== 'undefined' && Module.calledRun === true";
  const waitFor = (tab, expression, what, seconds) => H.waitUntil(() => browser.evaluate(tab, expression).catch(() => false), `${name}: ${what}`, seconds);
  const load = async (tab, address) => {
    await browser.navigate(tab, base + address);
    await waitFor(tab, started, `the game at ${address}`);
  };
  const read = (tab, file) => browser.evaluate(tab, `(() => { try { return Module.qbFS.readFile(${JSON.stringify(Home + file)}, { encoding: "utf8" }); } catch (e) { return null; } })()`);
  const goldOf = (tab, file) => browser.evaluate(tab, `(() => { try { Module.qbFS.stat(${JSON.stringify(Home + file)}); } catch (e) { return null; }
    return Module.ccall("webReplayGold", "number", ["string"], [${JSON.stringify(Home + file)}]); })()`);
  const saveScore = async (tab, text) => {
    await browser.evaluate(tab, `(Module.qbFS.mkdirTree(${JSON.stringify(Home)}), Module.qbFS.writeFile(${JSON.stringify(Home + "score")}, ${JSON.stringify(text)}), Module.qbSaveToBrowser(), true)`);
    await waitFor(tab, "!Module.qbSaving()", "the save");
  };
  const notice = (tab) => browser.evaluate(tab, "document.getElementById('notice').textContent");
  try {
    // 1. Tabs racing: each tab of a fresh copy powers on with a best of 100, plays a committed
    // replay's buttons up to the frame before its game over, and the game overs then come one
    // tab after another in the order given. Every game beats 100, so each tab writes its own
    // score and best.qbr: the store must end with the highest gold in both, last.qbr from the
    // last game over, and every tab must see that at its next save.
    let copyIndex = 0;
    for (const order of orders) {
      const copy = `/race-${copyIndex++}/`;
      const racing = [];
      for (const r of order) {
        const tab = await open(`${copy}?seed=${replays[r].seed}&step`);
        await waitFor(tab, started, "a racing tab's game");
        await browser.evaluate(tab, `(Module.qbFS.mkdirTree(${JSON.stringify(Home)}), Module.qbFS.writeFile(${JSON.stringify(Home + "score")}, "100"), true)`);
        const frames = await browser.evaluate(tab, `(() => {
          const codes = [0, 1, 3, 2, 4, 5, 7, 6, 8].map((b) => Module._webKeyCode(b));
          let held = 0, frame = 0;
          for (const [at, buttons] of ${JSON.stringify(replays[r].changes)}) {
            if (at > frame) frame = Module._webStepFrames(at - frame);
            for (let bit = 0; bit < 9; bit++)
              if (((held ^ buttons) >> bit) & 1) Module._webKeyEvent(codes[bit], (buttons >> bit) & 1);
            held = buttons;
          }
          return Module._webStepFrames(${replays[r].gameEnd} - frame);
        })()`);
        if (frames !== replays[r].gameEnd) throw new Error(`${name}: a racing tab ran ${frames} frames`);
        racing.push({ tab, replay: replays[r] });
      }
      // The game overs: one after another, each save finished before the next game over, and
      // for three tabs once more all in one go.
      for (const { tab } of racing) {
        await browser.evaluate(tab, "Module._webStepFrames(1)");
        await waitFor(tab, "!Module.qbSaving()", "a game over's save");
      }
      const best = racing.reduce((a, b) => (b.replay.gold > a.replay.gold ? b : a));
      const last = racing[racing.length - 1];
      for (const { tab } of racing) await browser.evaluate(tab, "(Module.qbSaveToBrowser(), true)");
      for (const { tab } of racing) {
        await waitFor(tab, "!Module.qbSaving()", "the next save");
        const [score, bestGold, lastGold] = [await read(tab, "score"), await goldOf(tab, "replays/best.qbr"), await goldOf(tab, "replays/last.qbr")];
        if (score !== String(best.replay.gold) || bestGold !== best.replay.gold || lastGold !== last.replay.gold)
          throw new Error(`${name}: order ${order.map((r) => path.basename(Replays[r])).join(", ")}: a tab sees score ${score}, ` +
                          `best.qbr of ${bestGold} gold, last.qbr of ${lastGold}; expected ${best.replay.gold}, ${best.replay.gold}, ${last.replay.gold}`);
      }
      // A new tab of the copy reads the same from the store.
      const fresh = await open(`${copy}?step`);
      await waitFor(fresh, started, "a new tab's game");
      if ((await read(fresh, "score")) !== String(best.replay.gold) || (await goldOf(fresh, "replays/best.qbr")) !== best.replay.gold ||
          (await goldOf(fresh, "replays/last.qbr")) !== last.replay.gold)
        throw new Error(`${name}: order ${order.join(",")}: a new tab reads score ${await read(fresh, "score")}`);
      for (const { tab } of racing) await close(tab);
      await close(fresh);
    }
    console.log(`ok: ${name}: two and three tabs racing with ${Replays.map((f) => path.basename(f)).join(", ")} in all ${orders.length} orders ` +
                "keep the highest score and its best.qbr, the last game's last.qbr, and every tab sees them at its next save");

    // The same three game overs at once, with no save waited for: the highest still wins.
    {
      const copy = `/race-0/`;
      const racing = [];
      for (const r of [0, 1, 2]) {
        const tab = await open(`${copy}?step`);
        await waitFor(tab, started, "a tab's game");
        racing.push(tab);
      }
      // Each tab writes the files a game over writes (the bytes of a committed replay) and saves.
      await Promise.all(racing.map((tab, r) => browser.evaluate(tab, `(() => {
        const FS = Module.qbFS;
        FS.mkdirTree(${JSON.stringify(Home + "replays")});
        FS.writeFile(${JSON.stringify(Home + "score")}, "${replays[r].gold}");
        FS.writeFile(${JSON.stringify(Home + "replays/best.qbr")}, new Uint8Array(${JSON.stringify([...fs.readFileSync(Replays[r])])}));
        FS.writeFile(${JSON.stringify(Home + "replays/last.qbr")}, new Uint8Array(${JSON.stringify([...fs.readFileSync(Replays[r])])}));
        Module.qbSaveToBrowser();
        return true;
      })()`)));
      for (const tab of racing) await waitFor(tab, "!Module.qbSaving()", "the saves");
      for (const tab of racing) await browser.evaluate(tab, "(Module.qbSaveToBrowser(), true)");
      for (const tab of racing) {
        await waitFor(tab, "!Module.qbSaving()", "the next saves");
        if ((await read(tab, "score")) !== "240" || (await goldOf(tab, "replays/best.qbr")) !== 240)
          throw new Error(`${name}: three saves at once left score ${await read(tab, "score")}`);
      }
      for (const tab of racing) await close(tab);
      console.log(`ok: ${name}: three tabs saving at once keep the highest score and its best.qbr`);
    }

    // 2. Three copies side by side: each keeps its own save and its own offline cache.
    const copies = ["/", "/games/quillbrine/", "/games/quillbrine-beta/"];
    const tab = await open("/about.html");
    for (const [i, copy] of copies.entries()) {
      await load(tab, `${copy}?seed=7&step`);
      await waitFor(tab, `navigator.serviceWorker.getRegistration().then((r) => !!(r && r.active && r.active.state === "activated"))`, `${copy}'s service worker`, 60);
      await waitFor(tab, `caches.keys().then((names) => names.some((n) => n.endsWith(" " + location.origin + ${JSON.stringify(copy)})))`, `${copy}'s cache`, 60);
      await saveScore(tab, String(111 * (i + 1)));
    }
    const cacheNames = await browser.evaluate(tab, "caches.keys()");
    for (const copy of copies)
      if (cacheNames.filter((n) => n.endsWith(" " + base + copy)).length !== 1)
        throw new Error(`${name}: after visiting the three copies the caches are ${cacheNames.join(", ")}`);
    for (const [i, copy] of copies.entries()) {
      await load(tab, `${copy}?step`);
      if ((await read(tab, "score")) !== String(111 * (i + 1))) throw new Error(`${name}: ${copy} reads the score ${await read(tab, "score")}`);
    }
    console.log(`ok: ${name}: three copies on one site keep three caches and three saves`);

    // 3. Other pages beside the root copy go to the network, online and offline.
    const ownPage = async (address, want) => {
      await browser.navigate(tab, base + address);
      const seen = await browser.evaluate(tab, "[document.title, typeof Module]");
      if (seen[0] !== want || seen[1] !== "undefined") throw new Error(`${name}: ${address} shows "${seen[0]}" (${seen[1]} Module)`);
    };
    await ownPage("/about.html", "About this site");
    await ownPage("/blog/", "The blog");
    await browser.navigate(tab, base + "/no-such-page").catch(() => {});   // an error page, not the game
    if ((await browser.evaluate(tab, "typeof Module")) !== "undefined") throw new Error(`${name}: /no-such-page shows the game`);
    await server.stop();
    for (const [i, copy] of copies.entries()) {
      await load(tab, `${copy}?step`);
      if ((await read(tab, "score")) !== String(111 * (i + 1))) throw new Error(`${name}: offline, ${copy} reads the score ${await read(tab, "score")}`);
    }
    for (const address of ["/about.html", "/blog/", "/no-such-page"]) {
      const loaded = await browser.navigate(tab, base + address).then(() => true, () => false);
      if (loaded && (await browser.evaluate(tab, "typeof Module").catch(() => "undefined")) !== "undefined")
        throw new Error(`${name}: offline, ${address} shows the game`);
    }
    await server.start();
    console.log(`ok: ${name}: the root copy's worker leaves /about.html, /blog/ and /no-such-page to the network; offline the three copies play, the other pages do not show the game`);

    // 4. A new build of one copy: the page says so under the picture, its game goes on, and a
    // reload plays the new build; the other copies' caches stay.
    await load(tab, "/games/quillbrine-beta/?seed=7&step");
    await waitFor(tab, "Module.qbSoundsMade() === Module.qbSoundNames.length", "the sounds", 120);
    await browser.evaluate(tab, "(window.qbSamePage = true, Module._webStepFrames(30))");
    const beta = path.join(work, "site/games/quillbrine-beta");
    const sw = fs.readFileSync(path.join(beta, "sw.js"), "utf8");
    fs.writeFileSync(path.join(beta, "sw.js"), sw.replace(/var build = "([^"]+)"/, 'var build = "$1-next"'));
    const html = fs.readFileSync(path.join(beta, "index.html"), "utf8");
    fs.writeFileSync(path.join(beta, "index.html"), html.replace("<title>Quillbrine</title>", "<title>Quillbrine, the next build</title>"));
    await browser.evaluate(tab, "navigator.serviceWorker.getRegistration().then((r) => r.update()).then(() => true)");
    await waitFor(tab, "document.getElementById('notice').textContent.includes('A new version is ready: reload')", "the new version's notice", 60);
    await waitFor(tab, `caches.keys().then((names) => names.filter((n) => n.endsWith(" " + location.origin + "/games/quillbrine-beta/"))
      .every((n) => n.includes("-next ")))`, "the new build's cache in place of the old", 60);
    if (!(await browser.evaluate(tab, "window.qbSamePage === true && Module._webStepFrames(10) === 40 && document.title === 'Quillbrine'")))
      throw new Error(`${name}: the game in progress was swapped by the new build`);
    const afterUpdate = await browser.evaluate(tab, "caches.keys()");
    for (const copy of copies)
      if (afterUpdate.filter((n) => n.endsWith(" " + base + copy)).length !== 1)
        throw new Error(`${name}: after the new build the caches are ${afterUpdate.join(", ")}`);
    const announced = await notice(tab);
    await load(tab, "/games/quillbrine-beta/?step");
    if ((await browser.evaluate(tab, "document.title")) !== "Quillbrine, the next build" || (await read(tab, "score")) !== "333")
      throw new Error(`${name}: the reload after the notice shows "${await browser.evaluate(tab, "document.title")}", score ${await read(tab, "score")}`);
    console.log(`ok: ${name}: a new build is announced ("${announced}"), the game in progress goes on, the reload plays it, the other copies' caches stay`);

    // The saves of builds before this one, in the database they shared, come into a copy's
    // new database.
    await browser.navigate(tab, base + "/about.html");
    await browser.evaluate(tab, `new Promise((resolve, reject) => {
      const opening = indexedDB.open("/home/web_user", 21);
      opening.onupgradeneeded = () => opening.result.createObjectStore("FILE_DATA").createIndex("timestamp", "timestamp");
      opening.onsuccess = () => {
        const transaction = opening.result.transaction("FILE_DATA", "readwrite");
        transaction.objectStore("FILE_DATA").put({ timestamp: new Date(), mode: 33188, contents: new TextEncoder().encode("4321") },
                                                 "/home/web_user/.Quillbrine/score");
        transaction.oncomplete = () => { opening.result.close(); resolve(true); };
      };
      opening.onerror = () => reject(opening.error);
    })`);
    await load(tab, "/legacy/?step");
    await waitFor(tab, "!Module.qbSaving()", "the taken-over save");
    await load(tab, "/legacy/?step");
    if ((await read(tab, "score")) !== "4321") throw new Error(`${name}: the earlier builds' score came over as ${await read(tab, "score")}`);
    console.log(`ok: ${name}: a copy's first visit takes over the score kept by earlier builds`);

    // 5. No storage, or storage that never answers: the game starts and plays, saves for the
    // visit, and says so; a replay is handed over without storage too.
    for (const copy of ["/missing/", "/silent/"]) {
      await load(tab, `${copy}?seed=7&step`);
      await waitFor(tab, `document.getElementById('notice').textContent.startsWith(${JSON.stringify(NoStorage)})`, `${copy}'s sentence`)
        .catch(async (error) => { throw new Error(`${error.message}: the page at ${await browser.evaluate(tab, "location.href")} says "${await notice(tab)}"`); });
      if ((await browser.evaluate(tab, "Module._webStepFrames(40)")) !== 40) throw new Error(`${name}: ${copy}: the game does not run`);
      await saveScore(tab, "77");
      if ((await read(tab, "score")) !== "77") throw new Error(`${name}: ${copy}: the session lost its score`);
    }
    console.log(`ok: ${name}: without IndexedDB, and with one that never answers, the game plays and says "${await notice(tab)}"`);
    await browser.navigate(tab, base + "/broken/?step");
    await waitFor(tab, "document.getElementById('notice').textContent.startsWith('The game could not be loaded')", "the sentence of a missing file");
    console.log(`ok: ${name}: a copy without its WebAssembly says "${await notice(tab)}"`);

    // 6. The largest replay the format allows (a million button changes, 6 MB) is handed to the
    // reloaded page and plays, with storage and without.
    const big = bigReplay();
    for (const copy of ["/games/quillbrine/", "/missing/"]) {
      await load(tab, `${copy}?step`);
      await browser.evaluate(tab, `(async () => {
        const bytes = Uint8Array.from(atob(${JSON.stringify(big.toString("base64"))}), (c) => c.charCodeAt(0));
        const input = document.querySelector("#replay-open input"), list = new DataTransfer();
        list.items.add(new File([bytes], "longest.qbr"));
        input.files = list.files;
        input.dispatchEvent(new Event("change"));
        return true;
      })()`);
      await waitFor(tab, `${started} && Module.qbReplayName === "longest.qbr" && Module._webStepFrames(100) === 100`, `${copy}: the longest replay's page`, 60);
      if ((await browser.evaluate(tab, "window.name")) !== "") throw new Error(`${name}: the window's name is left as ${(await browser.evaluate(tab, "window.name")).slice(0, 40)}`);
    }
    console.log(`ok: ${name}: a replay of ${big.length} bytes (the most the format holds) is handed to the reloaded page and plays, with storage and without`);

    // 7. Sandboxed frames: with allow-same-origin the game plays and saves; without it the
    // game plays too (its WebAssembly comes as a script), and the page says what is missing.
    await browser.navigate(tab, base + "/frames/open.html");
    await H.waitUntil(() => browser.frameEvaluate(tab, `${started} && document.getElementById("notice").textContent === ""`).catch(() => false),
                      `${name}: the game in a frame with allow-same-origin`);
    await browser.navigate(tab, base + "/frames/closed.html");
    await H.waitUntil(() => browser.frameEvaluate(tab, `${started} && Module._webFramesRun() > 40 &&
      document.getElementById("notice").textContent.includes("allow-same-origin")`).catch(() => false),
    `${name}: the game in a frame sandboxed without allow-same-origin, with its sentence`, 30);
    console.log(`ok: ${name}: the game plays in a frame sandboxed with and without allow-same-origin; without, it says ` +
                `"${await browser.frameEvaluate(tab, "document.getElementById('notice').textContent")}"`);
  } finally {
    for (const tab of [...tabs]) await browser.close(tab).catch(() => {});
    await server.stop().catch(() => {});
    fs.rmSync(work, { recursive: true, force: true, maxRetries: 20, retryDelay: 250 });
  }
  // Saves refused, taken over late or wanted by a newer build, and a new build while a page loads.
  await require("./store_faults_test.js").run(browser, distDir);
}

// A replay with as many button changes as the format holds: A pressed and let go on alternate
// frames from power-on.
function bigReplay() {
  const changes = 1 << 20, version = "test";
  const header = Buffer.alloc(7 + version.length + 32);
  header.write("QBRP", 0, "latin1");
  header.writeUInt16LE(1, 4);
  header.writeUInt8(version.length, 6);
  header.write(version, 7, "latin1");
  const o = 7 + version.length;
  header.writeUInt32LE(5, o);                 // seed
  header.writeInt32LE(0, o + 4);              // starting best
  header.writeUInt32LE(0, o + 8);             // game start
  header.writeUInt32LE(changes + 10, o + 12); // game end
  header.writeInt32LE(0, o + 16);             // final gold
  header.writeUInt32LE(changes, o + 28);
  const body = Buffer.alloc(6 * changes);
  for (let i = 0; i < changes; i++) {
    body.writeUInt32LE(i + 1, 6 * i);
    body.writeUInt16LE(i & 1 ? 0 : 1, 6 * i + 4);
  }
  return Buffer.concat([header, body]);
}

// ---- headless Chromium over the DevTools protocol ----
async function chromium(distDir, only) {
  const { launchChromium } = require("./cdp.js");
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), "qb-chromium-"));
  const cdp = launchChromium(profile, ["--window-size=800,600"]);
  const problems = [];
  const sessions = new Set();
  const frameSessions = new Map();   // a tab's session -> its frame's own target's session
  cdp.on((m) => {
    if (m.method === "Target.attachedToTarget" && m.params.targetInfo.type === "iframe" && sessions.has(m.sessionId)) {
      frameSessions.set(m.sessionId, m.params.sessionId);
      cdp.send("Runtime.enable", {}, m.params.sessionId).catch(() => {});
    }
    if (!sessions.has(m.sessionId)) return;
    if (m.method === "Runtime.exceptionThrown")
      problems.push(`exception: ${m.params.exceptionDetails.exception?.description || m.params.exceptionDetails.text}`);
    if (m.method === "Runtime.consoleAPICalled" && m.params.type === "error")
      problems.push(`console.error: ${m.params.args.map((a) => a.value ?? a.description).join(" ")}`);
  });
  const browser = {
    name: "Chromium",
    open: async (url) => {
      const { targetId } = await cdp.send("Target.createTarget", { url: "about:blank" });
      const { sessionId } = await cdp.send("Target.attachToTarget", { targetId, flatten: true });
      sessions.add(sessionId);
      await cdp.send("Target.setAutoAttach", { autoAttach: true, waitForDebuggerOnStart: false, flatten: true }, sessionId);
      await cdp.send("Runtime.enable", {}, sessionId);
      await cdp.send("Page.enable", {}, sessionId);
      const tab = { targetId, sessionId };
      await browser.navigate(tab, url);
      return tab;
    },
    navigate: async (tab, url) => {
      const loaded = new Promise((resolve) => {
        const off = (m) => { if (m.sessionId === tab.sessionId && m.method === "Page.loadEventFired") resolve(); };
        cdp.on(off);
        setTimeout(resolve, 10000);
      });
      const result = await cdp.send("Page.navigate", { url }, tab.sessionId);
      if (result.errorText) throw new Error(`${url}: ${result.errorText}`);
      await loaded;
    },
    evaluate: async (tab, expression) => {
      const r = await cdp.send("Runtime.evaluate", { expression, returnByValue: true, awaitPromise: true }, tab.sessionId);
      if (r.exceptionDetails) throw new Error(`${expression.slice(0, 80)}: ${r.exceptionDetails.exception?.description || r.exceptionDetails.text}`);
      return r.result.value;
    },
    // A frame of another origin (a sandbox without allow-same-origin) runs as a target of its
    // own; one of the page's origin is reached through the page.
    frameEvaluate: async (tab, expression) => {
      const frame = frameSessions.get(tab.sessionId);
      if (frame) {
        const r = await cdp.send("Runtime.evaluate", { expression, returnByValue: true, awaitPromise: true }, frame);
        if (!r.exceptionDetails) return r.result.value;
      }
      return browser.evaluate(tab, `document.querySelector("iframe").contentWindow.eval(${JSON.stringify(expression)})`);
    },
    close: (tab) => cdp.send("Target.closeTarget", { targetId: tab.targetId }),
  };
  try {
    if (only === "store-faults") await require("./store_faults_test.js").run(browser, distDir);
    else await run(browser, distDir);
    // The sandboxed frame's own failure to fetch is expected; nothing else may go wrong.
    const unexpected = problems.filter((p) => !/quillbrine\.wasm\.gz|Failed to fetch/.test(p));
    if (unexpected.length) throw new Error(`the pages' console:\n  ${unexpected.join("\n  ")}`);
    console.log("ok: Chromium: the console stayed clean");
  } finally {
    await cdp.close();
    fs.rmSync(profile, { recursive: true, force: true, maxRetries: 20, retryDelay: 250 });
  }
}

if (require.main === module) {
  chromium(process.argv[2], process.argv[3]).then(() => console.log("storage test passed"), (error) => {
    console.error(`storage test FAILED: ${error.message}`);
    process.exit(1);
  });
}

module.exports = { run };
