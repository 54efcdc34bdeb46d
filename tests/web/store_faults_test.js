// store_faults_test.js: the page's saves and updates when something goes wrong, on a site of
// its own served by the test: a save the browser refuses at commit (as a full quota does) and
// the ordinary save after it; earlier builds' saves whose first take-over did not answer, and a
// page of such a build still saving after the take-over; a newer build asking for the copy's
// database; a new build while a second page of the copy is still loading, and its "reload".
// storage_test.js runs it in Chromium and Firefox with the same browser object.
//
// usage: node storage_test.js DIST_DIR store-faults   (this part alone, in Chromium)
"use strict";
const fs = require("fs");
const os = require("os");
const path = require("path");
const H = require("./harness.js");
const { readReplayHeader } = require("./replay_file.js");

const Home = "/home/web_user/.Quillbrine/";
const Low = "tests/replays/short-loss.qbr", High = "tests/replays/three-islands.qbr";

function makeSite(distDir, root) {
  const copy = (where, head = "") => {
    const folder = path.join(root, where);
    fs.cpSync(distDir, folder, { recursive: true });
    if (head) {
      const file = path.join(folder, "index.html");
      fs.writeFileSync(file, fs.readFileSync(file, "utf8").replace("<head>", `<head><script>${head}</script>`));
    }
  };
  copy("refused");
  // ?stall: the earlier builds' database never answers this visit; ?stall-own: the copy's own
  // database answers only after the page has given up on it (and is made then).
  const stalls = `if (/[?&]stall(&|$)/.test(location.search)) { const open = IDBFactory.prototype.open;
    IDBFactory.prototype.open = function (name) { return name === "/home/web_user" ? {} : open.apply(this, arguments); }; }
  if (location.search.includes("stall-own")) { const open = IDBFactory.prototype.open, factory = indexedDB;
    IDBFactory.prototype.open = function (name, version) {
      if (!name.startsWith("quillbrine ")) return open.apply(this, arguments);
      const late = {};
      setTimeout(() => {
        const request = open.call(factory, name, version);
        for (const on of ["onupgradeneeded", "onsuccess", "onerror"])
          request[on] = (event) => { late.result = request.result; late.transaction = request.transaction; if (late[on]) late[on](event); };
      }, 3000);
      return late;
    }; }`;
  copy("legacy", stalls);
  copy("legacy-late", stalls);
  copy("newer");
  // ?hold: the page's sounds are never made, so it is still loading until the test says.
  copy("update", `if (location.search.includes("hold")) window.Worker = function () { this.postMessage = function () {}; };`);
  fs.writeFileSync(path.join(root, "about.html"), "<!doctype html><title>About</title>");
}

// Writes files of the earlier builds' database, as a page of such a build saves them.
const oldSave = (files) => `new Promise((resolve, reject) => {
  const opening = indexedDB.open("/home/web_user", 21);
  opening.onupgradeneeded = () => opening.result.createObjectStore("FILE_DATA").createIndex("timestamp", "timestamp");
  opening.onsuccess = () => {
    const transaction = opening.result.transaction("FILE_DATA", "readwrite");
    for (const [name, text] of Object.entries(${JSON.stringify(files)}))
      transaction.objectStore("FILE_DATA").put({ timestamp: new Date(), mode: 33188, contents: new TextEncoder().encode(text) },
                                               "/home/web_user/.Quillbrine/" + name);
    transaction.oncomplete = () => { opening.result.close(); resolve(true); };
  };
  opening.onerror = () => reject(opening.error);
})`;

async function run(browser, distDir) {
  const name = browser.name;
  const work = fs.mkdtempSync(path.join(os.tmpdir(), "qb-store-faults-"));
  makeSite(distDir, path.join(work, "site"));
  const server = await H.serveBuild(path.join(work, "site"));
  const base = server.base.replace(/\/$/, "");
  const tabs = [];
  const started = "typeof Module !== 'undefined' && Module.calledRun === true";
  const waitFor = (tab, expression, what, seconds) =>
    H.waitUntil(() => browser.evaluate(tab, expression).catch(() => false), `${name}: ${what}`, seconds);
  const open = async (address) => {
    const tab = await browser.open(base + address);
    tabs.push(tab);
    return tab;
  };
  const load = async (tab, address) => {
    await browser.navigate(tab, base + address);
    await waitFor(tab, started, `the game at ${address}`);
    await waitFor(tab, "!Module.qbSaving()", `the first save at ${address}`);
  };
  const read = (tab, file) => browser.evaluate(tab, `(() => { try { return Module.qbFS.readFile(${JSON.stringify(Home + file)}, { encoding: "utf8" }); } catch (e) { return null; } })()`);
  const goldOf = (tab, file) => browser.evaluate(tab, `(() => { try { Module.qbFS.stat(${JSON.stringify(Home + file)}); } catch (e) { return null; }
    return Module.ccall("webReplayGold", "number", ["string"], [${JSON.stringify(Home + file)}]); })()`);
  const notice = (tab) => browser.evaluate(tab, "document.getElementById('notice').textContent");
  // Writes the home's files as a game over does and saves them.
  const gameOver = async (tab, files) => {
    await browser.evaluate(tab, `(() => {
      const FS = Module.qbFS;
      FS.mkdirTree(${JSON.stringify(Home + "replays")});
      for (const [name, bytes] of Object.entries(${JSON.stringify(files)}))
        FS.writeFile(${JSON.stringify(Home)} + name, typeof bytes === "string" ? bytes : new Uint8Array(bytes));
      Module.qbSaveToBrowser();
      return true;
    })()`);
    await waitFor(tab, "!Module.qbSaving()", "a game over's save");
  };
  try {
    // 1. A best refused once: the next, ordinary save keeps it, in the tab and in the store.
    {
      const low = readReplayHeader(Low), high = readReplayHeader(High);
      const tab = await open("/refused/?step");
      await waitFor(tab, started, "the game");
      await gameOver(tab, { "score": String(low.gold), "replays/best.qbr": [...fs.readFileSync(Low)] });
      // The store's next transaction is aborted once its first write has gone through, as a
      // full quota aborts it at commit.
      await browser.evaluate(tab, `(() => {
        const put = IDBObjectStore.prototype.put;
        IDBObjectStore.prototype.put = function () {
          IDBObjectStore.prototype.put = put;
          const request = put.apply(this, arguments), transaction = this.transaction;
          request.addEventListener("success", () => transaction.abort());
          return request;
        };
        return true;
      })()`);
      await gameOver(tab, { "score": String(high.gold), "replays/best.qbr": [...fs.readFileSync(High)],
                            "replays/last.qbr": [...fs.readFileSync(High)] });
      const said = await notice(tab);
      if (!said.includes("refused") || !said.includes("tries again"))
        throw new Error(`${name}: a refused save says "${said}"`);
      // The next game over writes only last.qbr.
      await gameOver(tab, { "replays/last.qbr": [...fs.readFileSync(Low)] });
      if ((await read(tab, "score")) !== String(high.gold) || (await goldOf(tab, "replays/best.qbr")) !== high.gold)
        throw new Error(`${name}: after a refused save and an ordinary one the tab holds score ${await read(tab, "score")}, ` +
                        `best.qbr of ${await goldOf(tab, "replays/best.qbr")} gold; expected ${high.gold}`);
      if ((await notice(tab)) !== "") throw new Error(`${name}: after a save that went through the page still says "${await notice(tab)}"`);
      await load(tab, "/refused/?step");
      if ((await read(tab, "score")) !== String(high.gold) || (await goldOf(tab, "replays/best.qbr")) !== high.gold ||
          (await goldOf(tab, "replays/last.qbr")) !== low.gold)
        throw new Error(`${name}: the reload after a refused save reads score ${await read(tab, "score")}`);
      console.log(`ok: ${name}: a save aborted at commit ("${said}") is made by the next one: score and best.qbr of ${high.gold} kept over ${low.gold}`);
    }

    // 2. Earlier builds' saves: a first visit whose old database does not answer takes nothing;
    // the next visit takes them; a page of an earlier build that saves after that is taken
    // again, the higher score only.
    {
      const tab = await open("/about.html");
      await browser.evaluate(tab, oldSave({ "score": "4321" }));
      for (const [copy, stall] of [["/legacy/", "stall"], ["/legacy-late/", "stall-own"]]) {
        await load(tab, `${copy}?step&${stall}`);
        if ((await read(tab, "score")) === "4321") throw new Error(`${name}: ${copy}?${stall} took the old score over after all`);
        await H.sleep(3500);   // the late database is made meanwhile, empty
        await load(tab, `${copy}?step`);
        await load(tab, `${copy}?step&stall`);   // what the store holds, without the old database
        if ((await read(tab, "score")) !== "4321")
          throw new Error(`${name}: after a visit with ?${stall} the next one takes the old score over as ${await read(tab, "score")}`);
      }
      for (const [oldScore, want] of [["5000", "5000"], ["10", "5000"]]) {
        await browser.navigate(tab, base + "/about.html");
        await browser.evaluate(tab, oldSave({ "score": oldScore }));
        await load(tab, "/legacy/?step");
        await load(tab, "/legacy/?step&stall");   // what the store holds, without the old database
        if ((await read(tab, "score")) !== want)
          throw new Error(`${name}: the earlier builds' score ${oldScore} came over as ${await read(tab, "score")}, expected ${want}`);
      }
      await close(tab);
      console.log(`ok: ${name}: earlier builds' saves are taken over at the visit after one whose old database, or own database, stalled, and again when an earlier build's page saves a higher score`);
    }

    // 3. A newer build asks for this copy's database: the open page says it keeps nothing now
    // and must be reloaded, as does a page opened afterwards by this build.
    {
      const tab = await open("/newer/?step");
      await waitFor(tab, started, "the game");
      const other = await open("/about.html");
      await browser.evaluate(other, `new Promise((resolve, reject) => {
        const opening = indexedDB.open("quillbrine /newer/", 2);
        opening.onsuccess = () => { opening.result.close(); resolve(true); };
        opening.onerror = () => reject(opening.error);
      })`);
      await waitFor(tab, "document.getElementById('notice').textContent.includes('a newer version of the game keeps them')", "the open page's sentence");
      await load(tab, "/newer/?step");
      if (!(await notice(tab)).includes("a newer version of the game keeps them"))
        throw new Error(`${name}: a page of this build opened after a newer one says "${await notice(tab)}"`);
      const said = await notice(tab);
      await close(other);
      await close(tab);
      console.log(`ok: ${name}: a newer build taking the database is said under the open page and a later one: "${said}"`);
    }

    // 4. A new build while a second page of the copy is still loading: the new worker waits for
    // it, then comes in; "reload" then reloads at once into the new build.
    {
      const first = await open("/update/?seed=7&step");
      await waitFor(first, `${started} && Module.qbSoundsMade() === Module.qbSoundNames.length`, "the first page's sounds", 120);
      await waitFor(first, `navigator.serviceWorker.getRegistration().then((r) => !!(r && r.active && r.active.state === "activated"))`, "the worker", 60);
      const second = await open("/update/?step&hold");
      await waitFor(second, started, "the second page's game");
      const folder = path.join(work, "site/update");
      const sw = fs.readFileSync(path.join(folder, "sw.js"), "utf8");
      fs.writeFileSync(path.join(folder, "sw.js"), sw.replace(/var build = "([^"]+)"/, 'var build = "$1-next"'));
      const html = fs.readFileSync(path.join(folder, "index.html"), "utf8");
      fs.writeFileSync(path.join(folder, "index.html"), html.replace("<title>Quillbrine</title>", "<title>Quillbrine, the next build</title>"));
      await browser.evaluate(first, "navigator.serviceWorker.getRegistration().then((r) => r.update()).then(() => true)");
      await waitFor(first, "document.getElementById('notice').textContent.includes('A new version is ready: reload')", "the new version's notice", 60);
      const waiting = "navigator.serviceWorker.getRegistration().then((r) => !!r.waiting)";
      await H.sleep(2000);
      if (!(await browser.evaluate(first, waiting)))
        throw new Error(`${name}: the new worker came in while a page of the copy was still loading`);
      await browser.evaluate(second, "(Module.qbSoundsMade = () => Module.qbSoundNames.length, true)");
      await waitFor(first, "navigator.serviceWorker.getRegistration().then((r) => !r.waiting && !r.installing && r.active.state === 'activated')",
                    "the new worker, once the second page has loaded", 60);
      await browser.evaluate(first, "(sessionStorage.qbClicked = Date.now(), document.querySelector('#notice a').click(), true)");
      await waitFor(first, "document.title === 'Quillbrine, the next build'", "the reload into the new build", 30);
      const after = await browser.evaluate(first, "Math.round(performance.timeOrigin - Number(sessionStorage.qbClicked))");
      if (after > 2000) throw new Error(`${name}: "reload" took ${after} ms to reload`);
      if ((await browser.evaluate(second, "document.title")) !== "Quillbrine")
        throw new Error(`${name}: the second page was swapped`);
      await close(first);
      await close(second);
      console.log(`ok: ${name}: a new build waits for a second page still loading, comes in once it has, and "reload" reloads into it ${after} ms after the click`);
    }
  } finally {
    for (const tab of [...tabs]) await browser.close(tab).catch(() => {});
    await server.stop().catch(() => {});
    fs.rmSync(work, { recursive: true, force: true, maxRetries: 20, retryDelay: 250 });
  }

  async function close(tab) {
    tabs.splice(tabs.indexOf(tab), 1);
    await browser.close(tab);
  }
}

module.exports = { run };
