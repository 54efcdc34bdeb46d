// engine_walk.js: what the Firefox and WebKit tests do with the page once they can drive it
// (firefox_test.js over WebDriver BiDi, webkit_test.js over classic WebDriver): keys from the
// first credits page to the sea with the canvas equal to the desktop's frames, the sounds
// made in the page, the best score across a reload, the bytes of the first visit and, where
// the engine has a service worker, a second visit with the server stopped; then a clean console.
//
// driver: { name, navigate(url), evaluate(expression) -> its JSON value, key(name, down),
//           shot() -> the canvas on screen as a 160 x 120 picture, problems() -> [console errors],
//           headScript: a script the server puts first into the page, or "" }
"use strict";
const fs = require("fs");
const os = require("os");
const path = require("path");
const H = require("./harness.js");

const MaxFirstVisitBytes = 1000000;

async function walk(driver, distDir, inputFile, referenceDir, soundDir) {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), "qb-walk-"));
  fs.cpSync(distDir, path.join(work, "site"), { recursive: true });
  const server = await H.serveBuild(path.join(work, "site"), { sounds: soundDir }, driver.headScript);
  const name = driver.name;
  const waitFor = (expression, what, seconds) => H.waitUntil(() => driver.evaluate(expression), what, seconds);
  const load = async () => {
    await driver.navigate(`${server.base}?seed=${H.Seed}&step`);
    await waitFor("typeof Module !== 'undefined' && Module.calledRun === true", "the game to start");
  };
  const stepper = { step: (n) => driver.evaluate(`Module._webStepFrames(${n})`), key: driver.key, shot: driver.shot };
  const scoreFile = () => driver.evaluate(`(() => { try { return Module.qbFS.readFile(${JSON.stringify(H.ScoreFile)}, { encoding: "utf8" }); } catch (e) { return null; } })()`);
  try {
    // 1. Keys from the first credits page to the sea.
    await load();
    await H.playScript(stepper, inputFile, path.join(referenceDir, "fresh"), H.Moments.filter((m) => m.frame <= 1190), 1190, name);
    await waitFor("Module.qbSoundsMade() === 15", "the fifteen sounds", 120);
    H.judgeSounds(await driver.evaluate(H.CompareSounds), name);

    // 2. The page weight: what the server sent for the first visit, the service worker's
    // copies included once it has them.
    const worker = await driver.evaluate("'serviceWorker' in navigator");
    if (worker) {
      await waitFor(`navigator.serviceWorker.getRegistration().then(async (r) => !!(r && r.active && r.active.state === "activated") &&
        (await caches.keys()).length === 1 && (await (await caches.open((await caches.keys())[0])).keys()).length === ${H.cachedFileCount(distDir)})`,
      "the service worker's cache", 60);
    }
    const sent = server.bytes;   // the desktop sounds under /__sounds/ are not counted
    console.log(`${name}: the first visit took ${sent} bytes from the server (${server.requests.filter((r) => !r.startsWith("/__")).join(" ")})`);
    if (sent > MaxFirstVisitBytes) throw new Error(`${name}: the first visit transfers more than ${MaxFirstVisitBytes} bytes`);
    console.log(`ok: ${name}: the first visit stays under ${MaxFirstVisitBytes} bytes`);

    // 3. The best score across reloads.
    await waitFor("!Module.qbSaving()", "the save to finish");
    if ((await scoreFile()) !== "0") throw new Error(`${name}: score file after the first start: ${await scoreFile()}`);
    await driver.evaluate(`(Module.qbFS.writeFile(${JSON.stringify(H.ScoreFile)}, "4321"), Module.qbSaveToBrowser(), true)`);
    await waitFor("!Module.qbSaving()", "the save to finish");
    await load();
    if ((await scoreFile()) !== "4321") throw new Error(`${name}: after a reload the score file holds ${await scoreFile()}`);
    await H.playScript(stepper, inputFile, path.join(referenceDir, "saved"), H.Moments.filter((m) => m.frame === 880), 880, `${name}, saved best score,`);
    console.log(`ok: ${name}: the best score survives a reload`);

    // 4. A second visit with the server stopped.
    if (!worker) {
      console.log(`note: ${name} has no service worker here; the offline visit is not tried`);
    } else {
      await server.stop();
      const before = server.requests.length;
      await load();
      await H.playScript(stepper, inputFile, path.join(referenceDir, "fresh"), H.Moments.filter((m) => m.frame <= 30), 30, `${name} offline`);
      await waitFor("Module.qbSoundsMade() === 15", "the sounds with no network", 120);
      if (server.requests.length !== before) throw new Error(`${name}: the offline visit reached the server`);
      console.log(`ok: ${name}: a second visit with the server stopped starts, makes its sounds and plays`);
    }

    await H.sleep(300);
    const problems = await driver.problems();
    if (problems.length) throw new Error(`${name}: the page's console:\n  ${problems.join("\n  ")}`);
    console.log(`ok: ${name}: the console stayed clean`);
  } finally {
    await server.stop().catch(() => {});
    fs.rmSync(work, { recursive: true, force: true });
  }
}

// WebDriver's key values (BiDi and classic alike) for the game's keys: Left Alt is A, Left
// Ctrl is B, Return is Start.
const WebDriverKeys = { A: "\uE00A", B: "\uE009", Up: "\uE013", Down: "\uE015", Left: "\uE012", Right: "\uE014", Start: "\uE006" };

module.exports = { walk, WebDriverKeys };
