// light_page_test.js: the page as a new visitor on a slow link meets it, in headless Chromium:
// the bytes of a first visit (from the network events, and as the server counts them), the
// first credits page within a second, the sounds made in the page equal to the desktop's
// files, a second visit with the network off that starts and plays, and a changed build that
// replaces the cached one while the best score stays.
//
// usage: node light_page_test.js DIST_DIR INPUT_FILE REFERENCE_DIR DESKTOP_SOUND_DIR
//   REFERENCE_DIR/fresh/frame-N.png: the desktop runner's frames of INPUT_FILE from an empty
//   home, seed 7, at the moments of harness.js and frames 4 to 12 (see scripts/test-web.sh);
//   DESKTOP_SOUND_DIR: the desktop build's data/.
"use strict";
const fs = require("fs");
const os = require("os");
const path = require("path");
const { launchChromium } = require("./cdp.js");
const { readPng, scaleDown } = require("./png.js");
const H = require("./harness.js");

const [distDir, inputFile, referenceDir, soundDir] = process.argv.slice(2);
const MaxFirstVisitBytes = 1000000;
const MaxCreditsMs = Number(process.env.QB_CREDITS_MS) || 1000;   // a busy machine may allow itself more

// Runs in the page from its first moment: notes when the first credits page (frame 4) is on
// the canvas, with its pixels, and when the fifteen sounds are made, with the frames run by then.
const Watcher = `(() => {
  const look = () => {
    const M = window.Module;
    if (window.qbRunAt === undefined && M && M.calledRun) window.qbRunAt = performance.now();
    if (window.qbCreditsAt === undefined && M && M.calledRun && M._webFramesRun() >= 5) {
      window.qbCreditsAt = performance.now();
      window.qbCreditsFrames = M._webFramesRun();
      window.qbCreditsPixels = Array.from(M.canvas.getContext("2d").getImageData(0, 0, 160, 120).data);
    }
    if (window.qbSoundsAt === undefined && M && M.calledRun && M.qbSoundsMade() === M.qbSoundNames.length) {
      window.qbSoundsAt = performance.now();
      window.qbSoundsFrames = M._webFramesRun();
    }
    if (window.qbSoundsAt === undefined) requestAnimationFrame(look);
  };
  requestAnimationFrame(look);
})()`;

async function main() {
  // The build is served from a copy, so a changed build can be made beside it.
  const work = fs.mkdtempSync(path.join(os.tmpdir(), "qb-light-"));
  const first = path.join(work, "first"), next = path.join(work, "next");
  fs.cpSync(distDir, first, { recursive: true });
  const server = await H.serveBuild(first, { sounds: soundDir });
  // A page left for another is kept alive in the back-forward cache, and with it the old
  // service worker's hold; without that cache, leaving the page lets a new build's worker in
  // at once, as closing the tab does.
  const browser = launchChromium(path.join(work, "profile"), ["--window-size=800,600", "--disable-features=BackForwardCache"]);
  const problems = [];
  let session = null;
  const sessions = new Set();
  const networkBytes = new Map();   // request id -> bytes, over the page and its workers
  browser.on((m) => {
    if (m.method === "Target.attachedToTarget") {
      const child = m.params.sessionId;
      sessions.add(child);
      Promise.all([browser.send("Network.enable", {}, child), browser.send("Runtime.enable", {}, child)])
        .finally(() => browser.send("Runtime.runIfWaitingForDebugger", {}, child)).catch(() => {});
    }
    if (!sessions.has(m.sessionId)) return;
    if (m.method === "Network.loadingFinished")
      networkBytes.set(`${m.sessionId}:${m.params.requestId}`, m.params.encodedDataLength);
    if (m.method === "Runtime.consoleAPICalled" && (m.params.type === "error" || m.params.type === "assert"))
      problems.push(`console.${m.params.type}: ${m.params.args.map((a) => a.value ?? a.description).join(" ")}`);
    if (m.method === "Runtime.exceptionThrown")
      problems.push(`exception: ${m.params.exceptionDetails.exception?.description || m.params.exceptionDetails.text}`);
  });
  const send = (method, params) => browser.send(method, params, session);
  try {
    const { targetInfos } = await browser.send("Target.getTargets");
    const page = targetInfos.find((t) => t.type === "page");
    ({ sessionId: session } = await browser.send("Target.attachToTarget", { targetId: page.targetId, flatten: true }));
    sessions.add(session);
    for (const domain of ["Runtime", "Page", "Network"]) await send(`${domain}.enable`);
    // The page's workers, its service worker among them, are attached as they start, to count
    // their network too.
    await send("Target.setAutoAttach", { autoAttach: true, waitForDebuggerOnStart: true, flatten: true });
    await send("Page.addScriptToEvaluateOnNewDocument", { source: Watcher });

    const evaluate = async (expression) => {
      const r = await send("Runtime.evaluate", { expression, returnByValue: true, awaitPromise: true });
      if (r.exceptionDetails) throw new Error(`${expression.slice(0, 80)}: ${r.exceptionDetails.exception?.description || r.exceptionDetails.text}`);
      return r.result.value;
    };
    const waitFor = (expression, what, seconds) => H.waitUntil(() => evaluate(expression), what, seconds);
    const navigate = async (query) => {
      await send("Page.navigate", { url: `${server.base}${query}` });
      await waitFor("typeof Module !== 'undefined' && Module.calledRun === true", "the game to start");
    };
    const driver = {
      step: (n) => evaluate(`Module._webStepFrames(${n})`),
      key: (name, down) => evaluate(`Module._webKeyEvent(Module._webKeyCode(${["A", "B", "Up", "Down", "Left", "Right", "Start"].indexOf(name)}), ${down ? 1 : 0})`),
      shot: async () => {
        const rect = await evaluate("(() => { const r = Module.canvas.getBoundingClientRect(); return [r.x, r.y, r.width, r.height]; })()");
        const { data } = await send("Page.captureScreenshot", { format: "png",
          clip: { x: rect[0], y: rect[1], width: rect[2], height: rect[3], scale: 1 } });
        return scaleDown(readPng(Buffer.from(data, "base64")), 160, 120);
      },
    };
    const fresh = path.join(referenceDir, "fresh");

    // 1. The first visit, in real time, once Chromium has a page process of the server's
    // origin running (a fresh browser's first page of a site also waits for that process).
    // A machine busy with other work may be slow once: up to three first visits are tried,
    // everything the site stored being wiped between them.
    let creditsAt = Infinity;
    for (let attempt = 1; attempt <= 3 && creditsAt > MaxCreditsMs; attempt++) {
      await send("Page.navigate", { url: `${server.base}__warmup/` });
      await H.sleep(300);
      if (attempt > 1) {
        await send("Storage.clearDataForOrigin", { origin: server.base.replace(/\/$/, ""), storageTypes: "all" });
        await send("Network.clearBrowserCache");
        await H.sleep(300);
      }
      server.bytes = 0;
      server.requests.length = 0;
      networkBytes.clear();
      await navigate(`?seed=${H.Seed}`);
      await waitFor("window.qbCreditsAt !== undefined", "the first credits page");
      creditsAt = await evaluate("window.qbCreditsAt");
      const pixels = await evaluate("window.qbCreditsPixels");
      const canvas = { width: 160, height: 120, rgb: Buffer.alloc(160 * 120 * 3) };
      for (let p = 0; p < 160 * 120; p++) for (let c = 0; c < 3; c++) canvas.rgb[3 * p + c] = pixels[4 * p + c];
      // The canvas holds the last frame run (frames 4 to 12 are at hand).
      const shown = (await evaluate("window.qbCreditsFrames")) - 1;
      if (shown > 12) throw new Error(`the page ran ${shown + 1} frames before its first look`);
      H.mustEqual(canvas, path.join(fresh, H.referenceName(shown)), `first visit, frame ${shown} (first credits page)`);
      const timeline = await evaluate(`performance.getEntries().filter((e) => e.name && e.responseEnd)
        .map((e) => e.name.replace(/^.*\\//, "") + " " + e.startTime.toFixed(0) + "-" + e.responseEnd.toFixed(0)).join(", ")`);
      console.log(`first visit ${attempt} (ms after navigation): ${timeline}, the game started at ` +
                  `${(await evaluate("window.qbRunAt")).toFixed(0)}, the first credits page at ${creditsAt.toFixed(0)}`);
    }
    // A slow start fails the test at its end, after every other check has had its say.
    const slowStart = creditsAt > MaxCreditsMs
      ? `the first credits page came ${creditsAt.toFixed(0)} ms after navigation, over ${MaxCreditsMs}` : null;
    if (!slowStart) console.log(`ok: the first credits page is on the canvas ${creditsAt.toFixed(0)} ms after navigation`);

    await waitFor("window.qbSoundsAt !== undefined", "the fifteen sounds", 60);
    const [soundsAt, soundsFrames, creditsFrames] = await evaluate("[window.qbSoundsAt, window.qbSoundsFrames, window.qbCreditsFrames]");
    const rate = (soundsFrames - creditsFrames) / ((soundsAt - creditsAt) / 1000);
    console.log(`ok: the sounds were made ${(soundsAt / 1000).toFixed(2)} s after navigation (${await evaluate("Module.qbSoundTimes.join(' ')")}), the game running ${rate.toFixed(1)} frames a second meanwhile`);
    // Frames that waited for the sounds would stand still until they were made; a busy machine
    // only slows them.
    if (soundsAt - creditsAt > 1000 && rate < 20) throw new Error("the frames waited for the sounds");

    // The service worker has everything for next time.
    await waitFor(`navigator.serviceWorker.ready.then(async (r) => r.active && r.active.state === "activated" &&
      (await (await caches.open((await caches.keys())[0])).keys()).length === ${H.cachedFileCount(distDir)})`, "the service worker's cache", 60);
    await H.sleep(500);
    const counted = [...networkBytes.values()].reduce((a, b) => a + b, 0);
    console.log(`first visit: ${counted} bytes in the network events, ${server.bytes} bytes sent by the server ` +
                `(${server.requests.length} requests: ${server.requests.join(" ")})`);
    if (counted > MaxFirstVisitBytes || server.bytes > MaxFirstVisitBytes)
      throw new Error(`the first visit transfers more than ${MaxFirstVisitBytes} bytes`);
    if (counted === 0) throw new Error("no network events were seen");
    console.log(`ok: the first visit, service worker's copies included, stays under ${MaxFirstVisitBytes} bytes`);

    // The page can be installed: Chromium reads its manifest without complaint, and the icons
    // are the sizes they claim.
    const manifest = await send("Page.getAppManifest");
    if (manifest.errors.length) throw new Error(`the manifest: ${JSON.stringify(manifest.errors)}`);
    const app = JSON.parse(manifest.data);
    if (app.name !== "Quillbrine" || app.display !== "standalone" || app.orientation !== "landscape")
      throw new Error(`the manifest says ${manifest.data}`);
    for (const icon of app.icons) {
      const png = fs.readFileSync(path.join(distDir, icon.src));
      const size = `${png.readUInt32BE(16)}x${png.readUInt32BE(20)}`;
      if (size !== icon.sizes) throw new Error(`${icon.src} is ${size}, the manifest says ${icon.sizes}`);
    }
    if (app.icons.map((i) => i.sizes).join() !== "192x192,512x512") throw new Error("the manifest lacks its 192 and 512 pixel icons");
    console.log("ok: the manifest names Quillbrine, standalone, landscape, with icons of 192 and 512 pixels");

    // 2. The sounds as the game plays them against the desktop's files.
    const sounds = await evaluate(H.CompareSounds);
    H.judgeSounds(sounds, "Chromium");

    // 3. A second visit with no network at all: the server is stopped and Chromium is offline.
    await server.stop();
    await send("Network.emulateNetworkConditions", { offline: true, latency: 0, downloadThroughput: -1, uploadThroughput: -1 });
    const requestsBefore = server.requests.length;
    await navigate(`?seed=${H.Seed}&step`);
    // A key before the first frame starts the sound; the music asked for at start (and the
    // sea's later) plays once it is made, however late that is.
    for (const type of ["rawKeyDown", "keyUp"])
      await send("Input.dispatchKeyEvent", { type, key: "Shift", code: "ShiftLeft", windowsVirtualKeyCode: 16, location: 1 });
    await H.playScript(driver, inputFile, fresh, H.Moments.filter((m) => m.frame <= 1190), 1190, "offline visit");
    await waitFor("Module.qbSoundsMade() === 15", "the sounds with no network");
    await waitFor(`Module.qbAudio.music !== null && Module.qbAudio.musicSound === Module.qbSoundNumber("ingame")`, "the sea's music");
    if (server.requests.length !== requestsBefore) throw new Error("the offline visit reached the server");
    console.log("ok: a second visit with no network starts, makes its sounds and plays to the sea with its music");

    // 4. A changed build replaces the cached one; the best score stays.
    await evaluate(`Module.qbFS.writeFile(${JSON.stringify(H.ScoreFile)}, "4321"), Module.qbSaveToBrowser(), true`);
    await waitFor("!Module.qbSaving()", "the save to finish");
    fs.cpSync(first, next, { recursive: true });
    const html = fs.readFileSync(path.join(next, "index.html"), "utf8");
    fs.writeFileSync(path.join(next, "index.html"), html.replace("<title>Quillbrine</title>", "<title>Quillbrine, the next build</title>"));
    const sw = fs.readFileSync(path.join(next, "sw.js"), "utf8");
    const oldBuild = /var build = "([^"]+)"/.exec(sw)[1], newBuild = `${oldBuild}-next`;
    fs.writeFileSync(path.join(next, "sw.js"), sw.replace(`"${oldBuild}"`, `"${newBuild}"`));
    server.root = next;
    await server.start();
    await send("Network.emulateNetworkConditions", { offline: false, latency: 0, downloadThroughput: -1, uploadThroughput: -1 });
    let replaced = false;
    for (let attempt = 0; attempt < 20 && !replaced; attempt++) {
      // The new worker installs beside the old one and takes over once no page uses the old.
      await navigate(`?seed=${H.Seed}&step`);
      const seen = await evaluate(`(async () => [document.title.includes("the next build"),
        ...await caches.keys()])()`);
      replaced = seen[0] && seen.length === 2 && seen[1].startsWith(`quillbrine ${newBuild} `);
      if (!replaced) {
        await evaluate("navigator.serviceWorker.getRegistration().then((r) => r && r.update()).then(() => true, () => true)");
        await send("Page.navigate", { url: "about:blank" });
        await H.sleep(500);
      }
    }
    if (!replaced) throw new Error("the changed build did not replace the cached one");
    const score = await evaluate(`Module.qbFS.readFile(${JSON.stringify(H.ScoreFile)}, { encoding: "utf8" })`);
    if (score !== "4321") throw new Error(`the best score after the new build: ${score}`);
    await H.playScript(driver, inputFile, fresh, H.Moments.filter((m) => m.frame <= 30), 30, "the new build");
    console.log("ok: a changed build replaced the cached files and the old cache; the best score stayed");

    await H.sleep(200);
    if (problems.length) throw new Error(`the page's console:\n  ${problems.join("\n  ")}`);
    console.log("ok: the console stayed clean");
    if (slowStart) throw new Error(slowStart);
  } catch (error) {
    if (problems.length) error.message += `\nthe page's console:\n  ${problems.join("\n  ")}`;
    throw error;
  } finally {
    await browser.close();
    await server.stop().catch(() => {});
    fs.rmSync(work, { recursive: true, force: true, maxRetries: 20, retryDelay: 250 });
  }
}

main().then(() => console.log("light page test passed"), (error) => {
  console.error(`light page test FAILED: ${error.message}`);
  process.exit(1);
});
