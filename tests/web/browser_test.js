// browser_test.js: plays the browser build in headless Chromium and holds its picture against
// the desktop runner's frames. Serves dist/web on 127.0.0.1, drives Chromium over the DevTools
// protocol (through a pipe, so no extra packages), presses the real keys, steps frames with
// the page's ?step hook so every screenshot lands on a known frame, and fails on any console
// error or exception in the page.
//
// usage: node browser_test.js DIST_DIR INPUT_FILE REFERENCE_DIR
//   INPUT_FILE: the headless runner's input format ("5-6 A": A held in frames 5 and 6).
//   REFERENCE_DIR: the desktop runner's frames (see scripts/test-web.sh):
//     fresh/frame-N.png   a run from an empty home, seed 7, with INPUT_FILE
//     saved/frame-N.png   the same run from a home whose score file holds 4321
//     bad/frame-N.png     the same run from a home whose score file holds "abc"
"use strict";
const fs = require("fs");
const os = require("os");
const path = require("path");
const http = require("http");
const { spawn } = require("child_process");
const { readPng, scaleDown, difference } = require("./png.js");
const { readInput, Moments } = require("./harness.js");

const [distDir, inputFile, referenceDir] = process.argv.slice(2);
const chromium = process.env.CHROMIUM || "/usr/bin/chromium";
const Seed = 7;
const ScoreFile = "/home/web_user/.Quillbrine/score";

// ---- the input script and the moments to look at ----
const keyOf = {
  A: { code: "AltLeft", key: "Alt", keyCode: 18, location: 1 },
  B: { code: "ControlLeft", key: "Control", keyCode: 17, location: 1 },
  Up: { code: "ArrowUp", key: "ArrowUp", keyCode: 38 },
  Down: { code: "ArrowDown", key: "ArrowDown", keyCode: 40 },
  Left: { code: "ArrowLeft", key: "ArrowLeft", keyCode: 37 },
  Right: { code: "ArrowRight", key: "ArrowRight", keyCode: 39 },
  Start: { code: "Enter", key: "Enter", keyCode: 13 },
};
// The buttons held during a frame (ranges may overlap, as in the headless runner).
function heldAt(ranges, frame) {
  return new Set(ranges.filter((r) => frame >= r.first && frame <= r.last).map((r) => r.name));
}
// The frames to compare, with what they show: the same moments as the other engines' walks.
const moments = Moments;

// ---- a static server for dist/web ----
const types = { ".html": "text/html", ".js": "text/javascript", ".wasm": "application/wasm",
                ".wav": "audio/wav", ".css": "text/css" };
function serve() {
  const server = http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, "http://x").pathname);
    const file = path.resolve(distDir, "." + (name === "/" ? "/index.html" : name));
    if (!file.startsWith(path.resolve(distDir)) || !fs.existsSync(file) || fs.statSync(file).isDirectory()) {
      response.writeHead(404);
      response.end();
      return;
    }
    response.writeHead(200, { "Content-Type": types[path.extname(file)] || "application/octet-stream",
                              "Cache-Control": "no-store" });
    fs.createReadStream(file).pipe(response);
  });
  return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve(server)));
}

// ---- Chromium over the DevTools pipe (fd 3: to Chromium, fd 4: from it) ----
function launch(profile) {
  const args = ["--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
    "--disable-background-networking", "--disable-component-update", "--disable-sync",
    "--disable-extensions", "--no-proxy-server", "--mute-audio", "--window-size=800,600", "--force-device-scale-factor=1",
    "--autoplay-policy=user-gesture-required", `--user-data-dir=${profile}`,
    "--remote-debugging-pipe", "about:blank"];
  const child = spawn(chromium, args, { stdio: ["ignore", "ignore", "pipe", "pipe", "pipe"] });
  let stderr = "";
  child.stderr.on("data", (d) => { stderr += d; });
  const pending = new Map(), listeners = [];
  let nextId = 1, buffer = "";
  child.stdio[4].on("data", (data) => {
    buffer += data.toString("utf8");
    let end;
    while ((end = buffer.indexOf("\0")) >= 0) {
      const message = JSON.parse(buffer.slice(0, end));
      buffer = buffer.slice(end + 1);
      if (message.id && pending.has(message.id)) {
        const { resolve, reject } = pending.get(message.id);
        pending.delete(message.id);
        if (message.error) reject(new Error(JSON.stringify(message.error)));
        else resolve(message.result);
      } else if (message.method) {
        for (const listener of listeners) listener(message);
      }
    }
  });
  function send(method, params = {}, sessionId) {
    const id = nextId++;
    const message = { id, method, params };
    if (sessionId) message.sessionId = sessionId;
    child.stdio[3].write(JSON.stringify(message) + "\0");
    return new Promise((resolve, reject) => {
      pending.set(id, { resolve, reject });
      setTimeout(() => {
        if (pending.has(id)) { pending.delete(id); reject(new Error(`${method}: no answer\n${stderr}`)); }
      }, 60000);
    });
  }
  return { child, send, on: (f) => listeners.push(f) };
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function main() {
  const server = await serve();
  const base = `http://127.0.0.1:${server.address().port}/`;
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), "qb-chromium-"));
  const browser = launch(profile);
  const problems = [];
  let session = null;
  browser.on((m) => {
    if (m.sessionId !== session) return;
    if (m.method === "Runtime.consoleAPICalled" && (m.params.type === "error" || m.params.type === "assert"))
      problems.push(`console.${m.params.type}: ${m.params.args.map((a) => a.value ?? a.description).join(" ")}`);
    if (m.method === "Runtime.exceptionThrown")
      problems.push(`exception: ${m.params.exceptionDetails.exception?.description || m.params.exceptionDetails.text}`);
    // A plain server's 404 to the page's question whether a daily board is there is expected.
    if (m.method === "Log.entryAdded" && m.params.entry.level === "error" &&
        !(/ status of 404 /.test(m.params.entry.text) && /\/api\/days$/.test(m.params.entry.url || "")))
      problems.push(`log: ${m.params.entry.text} ${m.params.entry.url || ""}`);
  });
  const send = (method, params) => browser.send(method, params, session);
  try {
    const { targetInfos } = await browser.send("Target.getTargets");
    const page = targetInfos.find((t) => t.type === "page");
    ({ sessionId: session } = await browser.send("Target.attachToTarget", { targetId: page.targetId, flatten: true }));
    await send("Runtime.enable");
    await send("Log.enable");
    await send("Page.enable");
    await send("Emulation.setFocusEmulationEnabled", { enabled: true });

    const evaluate = async (expression) => {
      const r = await send("Runtime.evaluate", { expression, returnByValue: true, awaitPromise: true });
      if (r.exceptionDetails) throw new Error(`${expression}: ${r.exceptionDetails.exception?.description || r.exceptionDetails.text}`);
      return r.result.value;
    };
    const waitFor = async (expression, what) => {
      for (let i = 0; i < 600; i++) {
        if (await evaluate(expression)) return;
        await sleep(50);
      }
      throw new Error(`timed out waiting for ${what}`);
    };
    const load = async () => {
      await send("Page.navigate", { url: `${base}?seed=${Seed}&step` });
      await waitFor("typeof Module !== 'undefined' && Module.calledRun === true", "the game to start");
    };
    // Polls through a reload, when the page's context may be gone for a moment.
    const waitThrough = async (expression, what) => {
      for (let i = 0; i < 600; i++) {
        try { if (await evaluate(expression)) return; } catch (e) { /* the page is reloading */ }
        await sleep(50);
      }
      throw new Error(`timed out waiting for ${what}`);
    };
    // Opens the page with a query (replay_test.js, daily_test.js) and waits for the game.
    const openPage = async (query) => {
      await send("Page.navigate", { url: `${base}?${query}` });
      await waitThrough("typeof Module !== 'undefined' && Module.calledRun === true", "the game to start");
    };
    const key = async (name, down) => {
      const k = keyOf[name];
      await send("Input.dispatchKeyEvent", { type: down ? "rawKeyDown" : "keyUp", code: k.code, key: k.key,
        windowsVirtualKeyCode: k.keyCode, nativeVirtualKeyCode: k.keyCode, location: k.location || 0 });
    };
    // The canvas as shown on the page, scaled back to 160 x 120.
    const shot = async () => {
      const rect = await evaluate("(() => { const r = Module.canvas.getBoundingClientRect(); return [r.x, r.y, r.width, r.height]; })()");
      if (rect[2] % 160 !== 0 || rect[2] / 160 !== rect[3] / 120 || rect[2] < 320)
        throw new Error(`canvas shown at ${rect[2]} x ${rect[3]}, not a whole multiple of 160 x 120 of at least 2`);
      const { data } = await send("Page.captureScreenshot", { format: "png",
        clip: { x: rect[0], y: rect[1], width: rect[2], height: rect[3], scale: 1 } });
      return scaleDown(readPng(Buffer.from(data, "base64")), 160, 120);
    };
    const compare = async (picture, reference, label) => {
      const file = path.join(referenceDir, reference);
      const why = difference(picture, readPng(fs.readFileSync(file)));
      if (why) throw new Error(`${label}: the page differs from the desktop's ${reference}: ${why}`);
      console.log(`ok: ${label} equals the desktop's ${reference}`);
    };
    // Keys change between frames, as the headless runner sets them before each frame.
    const pressKeys = async (want, held) => {
      for (const name of held) if (!want.has(name)) await key(name, false);
      for (const name of want) if (!held.has(name)) await key(name, true);
    };
    // Runs an input script up to lastFrame, comparing the chosen moments with folder; press
    // turns the buttons wanted from then on into the page's input (keys unless told).
    const play = async (folder, chosen, lastFrame, input = inputFile, press = pressKeys) => {
      const ranges = readInput(input);
      let frame = 0, held = new Set();
      const stops = [...new Set([0, ...ranges.flatMap((r) => [r.first, r.last + 1]),
                                 ...chosen.map((m) => m.frame + 1), lastFrame + 1])]
        .filter((f) => f <= lastFrame + 1).sort((a, b) => a - b);
      for (const stop of stops) {
        if (stop > frame) frame = await evaluate(`Module._webStepFrames(${stop - frame})`);
        if (frame !== stop) throw new Error(`page at frame ${frame}, expected ${stop}`);
        for (const m of chosen) if (m.frame + 1 === frame) await compare(await shot(), `${folder}/frame-${String(m.frame).padStart(6, "0")}.png`, `${folder} frame ${m.frame} (${m.what})`);
        const want = heldAt(ranges, frame);
        await press(want, held, frame);
        held = want;
      }
      await press(new Set(), held, frame);
    };
    const scoreFile = () => evaluate(`(() => { try { return Module.qbFS.readFile(${JSON.stringify(ScoreFile)}, { encoding: "utf8" }); } catch (e) { return null; } })()`);
    const saved = () => waitFor("!Module.qbSaving()", "the save to finish");

    // 1. A fresh browser: the whole input script, the best score created as 0.
    await load();
    if ((await scoreFile()) !== null) throw new Error("a fresh profile already has a score file");
    await play("fresh", moments, Math.max(...moments.map((m) => m.frame)));
    await saved();
    if ((await scoreFile()) !== "0") throw new Error(`score file after the first start: ${await scoreFile()}`);

    // 2. A reload keeps what was saved: the file is there before the first frame runs.
    await load();
    if ((await scoreFile()) !== "0") throw new Error("the reload lost the score file");
    // A best score saved the way the game saves it (file, then sync) survives a reload and
    // shows on the high-score card.
    await evaluate(`Module.qbFS.writeFile(${JSON.stringify(ScoreFile)}, "4321"), Module.qbSaveToBrowser(), true`);
    await saved();
    await load();
    if ((await scoreFile()) !== "4321") throw new Error(`after reload the score file holds ${await scoreFile()}`);
    await play("saved", moments.filter((m) => m.frame === 880), 880);

    // 3. A bad stored value reads as 0 and is left as it is. (A save never stores one over a
    // number: it is put straight into the page's database.)
    await evaluate(`new Promise((resolve, reject) => {
      const opening = indexedDB.open(Module.qbStoreName);
      opening.onsuccess = () => {
        const transaction = opening.result.transaction("files", "readwrite");
        transaction.objectStore("files").put({ data: new TextEncoder().encode("abc"), time: Date.now(), rank: null }, "score");
        transaction.oncomplete = () => { opening.result.close(); resolve(true); };
        transaction.onabort = () => reject(transaction.error);
      };
      opening.onerror = () => reject(opening.error);
    })`);
    await load();
    await play("bad", moments.filter((m) => m.frame === 880), 880);
    if ((await scoreFile()) !== "abc") throw new Error(`a bad score file was rewritten: ${await scoreFile()}`);
    console.log("ok: the best score survives reloads; a bad stored value reads as 0 and stays");

    // 4. Right Ctrl does nothing harmful: the page goes on.
    await send("Input.dispatchKeyEvent", { type: "rawKeyDown", code: "ControlRight", key: "Control", windowsVirtualKeyCode: 17, location: 2 });
    await send("Input.dispatchKeyEvent", { type: "keyUp", code: "ControlRight", key: "Control", windowsVirtualKeyCode: 17, location: 2 });
    const before = await evaluate("Module._webFramesRun()");
    if ((await evaluate("Module._webStepFrames(5)")) !== before + 5) throw new Error("the page stopped after Right Ctrl");
    console.log("ok: Right Ctrl leaves the page running");

    // 5. Played in real time (no ?step): 40 frames a second, and sound from the first key.
    await send("Page.navigate", { url: `${base}?seed=${Seed}` });
    await waitFor("typeof Module !== 'undefined' && Module.calledRun === true && Module._webFramesRun() > 0", "frames to run");
    const start = await evaluate("[Module._webFramesRun(), performance.now()]");
    await sleep(2000);
    const end = await evaluate("[Module._webFramesRun(), performance.now()]");
    const rate = (end[0] - start[0]) / ((end[1] - start[1]) / 1000);
    if (rate < 30 || rate > 44) throw new Error(`the page runs ${rate.toFixed(1)} frames a second, not 40`);
    console.log(`ok: the page runs ${rate.toFixed(1)} frames a second`);
    if (await evaluate("Module.qbAudio.context !== null")) throw new Error("audio started before any key");
    await key("A", true);
    await key("A", false);
    await waitFor("Module.qbAudio.context !== null && Module.qbAudio.music !== null", "the menu music after the first key");
    console.log("ok: the menu music starts with the first key press");
    // QB_WEB_SCREENSHOT=FILE keeps a picture of the whole page, for people to look at.
    if (process.env.QB_WEB_SCREENSHOT) {
      const { data } = await send("Page.captureScreenshot", { format: "png" });
      fs.writeFileSync(process.env.QB_WEB_SCREENSHOT, Buffer.from(data, "base64"));
    }

    // 6. Touch controls on a phone, gamepads, the web keys, a hidden tab (touch_test.js).
    await require("./touch_test.js").run({ send, evaluate, waitFor, shot, compare, play, key, base, Seed,
                                           referenceDir });

    // 7. Replays: a game over keeps last.qbr, a replay file plays, a damaged one gets its line.
    await require("./replay_test.js").run({ send, evaluate, waitFor, waitThrough, openPage, shot, compare, base });

    // 8. The daily voyage: ?daily=, its kept run, its replay, the Daily voyage button.
    await require("./daily_test.js").run({ send, evaluate, waitFor, waitThrough, openPage, base });

    await sleep(200);
    if (problems.length) throw new Error(`the page's console:\n  ${problems.join("\n  ")}`);
    console.log("ok: the console stayed clean");
  } catch (error) {
    if (problems.length) error.message += `\nthe page's console:\n  ${problems.join("\n  ")}`;
    throw error;
  } finally {
    // Chromium's helper processes may still be writing the profile for a moment after it exits.
    const exited = new Promise((resolve) => {
      if (browser.child.exitCode !== null) resolve();
      else browser.child.once("exit", resolve);
    });
    // A clean close lets Chromium finish with its profile before it goes.
    await Promise.race([browser.send("Browser.close").catch(() => {}), sleep(5000)]);
    await Promise.race([exited, sleep(10000)]);
    if (browser.child.exitCode === null) browser.child.kill();
    server.close();
    try {
      fs.rmSync(profile, { recursive: true, force: true, maxRetries: 20, retryDelay: 250 });
    } catch (error) {
      console.log(`note: could not remove ${profile}: ${error.message}`);
    }
  }
}

main().then(() => console.log("browser test passed"), (error) => {
  console.error(`browser test FAILED: ${error.message}`);
  process.exit(1);
});
