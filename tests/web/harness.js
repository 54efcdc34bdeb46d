// harness.js: what the page tests in Firefox, WebKit and the light-page test in Chromium
// share: a static server for dist/web that counts what it sends and can be stopped or pointed
// at another build, the input script of the headless runner played through any engine's keys,
// and the canvas held against the desktop runner's frames.
"use strict";
const fs = require("fs");
const path = require("path");
const http = require("http");
const { readPng, difference } = require("./png.js");

const Seed = 7;
const ScoreFile = "/home/web_user/.Quillbrine/score";
const Buttons = ["A", "B", "Up", "Down", "Left", "Right", "Start"];

// Returns the held ranges { first, last, name } of a headless-runner input file.
function readInput(file) {
  const ranges = [];
  for (const line of fs.readFileSync(file, "utf8").split("\n")) {
    const words = line.replace(/#.*/, "").trim().split(/\s+/).filter(Boolean);
    if (words.length === 0) continue;
    const [first, last] = words[0].split("-").map(Number);
    for (const name of words.slice(1)) {
      if (!Buttons.includes(name)) throw new Error(`unknown button ${name}`);
      ranges.push({ first, last, name });
    }
  }
  return ranges;
}

// The moments of runner/examples/start-game.txt worth a look, with the desktop's frames of them
// (scripts/test-web.sh makes them).
const Moments = [
  { frame: 4, what: "first credits page" },
  { frame: 30, what: "title menu after three A presses" },
  { frame: 880, what: "high-score card" },
  { frame: 1190, what: "the sea" },
  { frame: 1550, what: "sailing after a broadside" },
  { frame: 1630, what: "the sea chart" },
];
const referenceName = (frame) => `frame-${String(frame).padStart(6, "0")}.png`;

// Throws unless the picture equals the desktop's frame.
function mustEqual(picture, referenceFile, label) {
  const why = difference(picture, readPng(fs.readFileSync(referenceFile)));
  if (why) throw new Error(`${label}: the page differs from the desktop's ${path.basename(referenceFile)}: ${why}`);
  console.log(`ok: ${label} equals the desktop's frame`);
}

// Plays the input script on a page loaded with ?step up to lastFrame and compares the chosen
// moments with referenceDir's frames. driver: { step(n) -> frames run, key(name, down),
// shot() -> the canvas as a 160 x 120 picture }. Keys change between frames, as the headless
// runner sets them before each frame.
async function playScript(driver, inputFile, referenceDir, chosen, lastFrame, label) {
  const ranges = readInput(inputFile);
  const heldAt = (frame) => new Set(ranges.filter((r) => frame >= r.first && frame <= r.last).map((r) => r.name));
  let frame = 0, held = new Set();
  const stops = [...new Set([0, ...ranges.flatMap((r) => [r.first, r.last + 1]),
                             ...chosen.map((m) => m.frame + 1), lastFrame + 1])]
    .filter((f) => f <= lastFrame + 1).sort((a, b) => a - b);
  for (const stop of stops) {
    if (stop > frame) frame = await driver.step(stop - frame);
    if (frame !== stop) throw new Error(`page at frame ${frame}, expected ${stop}`);
    for (const m of chosen)
      if (m.frame + 1 === frame)
        mustEqual(await driver.shot(), path.join(referenceDir, referenceName(m.frame)), `${label} frame ${m.frame} (${m.what})`);
    const want = heldAt(frame);
    for (const name of held) if (!want.has(name)) await driver.key(name, false);
    for (const name of want) if (!held.has(name)) await driver.key(name, true);
    held = want;
  }
  for (const name of held) await driver.key(name, false);
}

// A server for a build folder on 127.0.0.1: counts the bytes and requests it answers, can be
// pointed at another folder (a changed build) and stopped (no network at all), and serves
// extra folders under /__NAME/ (test material, such as the desktop's sound files).
// headScript, when given, goes first into the page's <head> (test hooks for engines whose
// driver cannot run a script before the page's own).
async function serveBuild(root, extra = {}, headScript = "") {
  const types = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".gz": "application/gzip",
                  ".webmanifest": "application/manifest+json", ".png": "image/png", ".wav": "audio/wav" };
  const state = { root, bytes: 0, requests: [], sockets: new Set() };
  const handler = (request, response) => {
    const name = decodeURIComponent(new URL(request.url, "http://x").pathname);
    const mount = /^\/__(\w+)\//.exec(name);
    const folder = path.resolve(mount ? extra[mount[1]] || "/nonexistent" : state.root);
    const file = path.resolve(folder, "." + (mount ? name.slice(mount[0].length - 1) : name === "/" ? "/index.html" : name));
    state.requests.push(name);
    if (!file.startsWith(folder) || !fs.existsSync(file) || fs.statSync(file).isDirectory()) {
      response.writeHead(404);
      response.end();
      return;
    }
    // No compression; the browser may keep a copy but must ask each time whether it is still
    // good ("no-cache"), and a copy as new as the file is answered with 304 and no body, as a
    // plain static server does.
    const modified = fs.statSync(file).mtime;
    modified.setMilliseconds(0);
    const since = Date.parse(request.headers["if-modified-since"] || "");
    const head = { "Last-Modified": modified.toUTCString(), "Cache-Control": "no-cache" };
    if (since >= modified.getTime()) {
      response.writeHead(304, head);
      response.end();
      return;
    }
    let body = fs.readFileSync(file);
    if (headScript && path.basename(file) === "index.html")
      body = Buffer.from(body.toString("utf8").replace("<head>", `<head><script>${headScript}</script>`));
    if (!mount) state.bytes += body.length;
    response.writeHead(200, { ...head, "Content-Type": types[path.extname(file)] || "application/octet-stream",
                              "Content-Length": body.length });
    response.end(body);
  };
  let server = null;
  const start = () => new Promise((resolve) => {
    server = http.createServer(handler);
    server.on("connection", (socket) => {
      state.sockets.add(socket);
      socket.on("close", () => state.sockets.delete(socket));
    });
    server.listen(state.port || 0, "127.0.0.1", () => {
      state.port = server.address().port;
      resolve();
    });
  });
  await start();
  state.base = `http://127.0.0.1:${state.port}/`;
  state.start = start;
  state.stop = () => new Promise((resolve) => {
    for (const socket of state.sockets) socket.destroy();
    server.close(() => resolve());
  });
  return state;
}

// Runs in the page: each sound as the game will play it against the desktop's file.
const CompareSounds = `(async () => {
  const M = Module, out = [];
  for (const name of M.qbSoundNames) {
    const bytes = await (await fetch("/__sounds/" + name + ".wav")).arrayBuffer();
    const view = new DataView(bytes), want = new Int16Array((bytes.byteLength - 44) >> 1);
    for (let i = 0; i < want.length; i++) want[i] = view.getInt16(44 + 2 * i, true);
    const sound = M.qbAudio.sounds[M.qbSoundNumber(name)];
    const channels = sound && sound.data ? sound.data.length : 0;
    let worst = 0, off = 0;
    if (channels !== 2 || sound.rate !== 22050 || sound.frames * 2 !== want.length) {
      out.push({ name, problem: "made " + (sound ? sound.frames + " frames of " + channels + " channels at " + sound.rate : "nothing") +
                 ", the file has " + want.length / 2 + " stereo frames at 22050" });
      continue;
    }
    for (let i = 0; i < want.length; i++) {
      const d = Math.abs(Math.round(sound.data[i & 1][i >> 1] * 32768) - want[i]);
      if (d) { off++; worst = Math.max(worst, d); }
    }
    out.push({ name, samples: want.length, off, worst });
  }
  return out;
})()`;

// Throws unless every sound made in the page equals the desktop's file or is within 1 per
// sample (where the browser build's maths rounds differently); says which.
function judgeSounds(sounds, engine) {
  let equal = 0;
  for (const s of sounds) {
    if (s.problem) throw new Error(`sound ${s.name}: ${s.problem}`);
    if (s.worst > 1) throw new Error(`sound ${s.name}: ${s.off} samples differ, by up to ${s.worst}`);
    if (s.off === 0) equal++;
    else console.log(`note: sound ${s.name}: ${s.off} of ${s.samples} samples differ by 1`);
  }
  console.log(equal === sounds.length
    ? `ok: ${engine}: all ${equal} sounds made in the page equal the desktop's files sample for sample`
    : `ok: ${engine}: ${equal} of ${sounds.length} sounds equal the desktop's files, the others within 1 per sample`);
}

// How many files the service worker keeps: the names in sw.js's list.
function cachedFileCount(distDir) {
  const list = fs.readFileSync(path.join(distDir, "sw.js"), "utf8").match(/var files = \[([^\]]*)\]/);
  if (!list) throw new Error(`no list of files in ${distDir}/sw.js`);
  return list[1].split(",").filter((name) => name.trim() !== "").length;
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Polls an async condition every 50 ms for up to `seconds`.
async function waitUntil(condition, what, seconds = 30) {
  for (const end = Date.now() + seconds * 1000; Date.now() < end; await sleep(50))
    if (await condition()) return;
  throw new Error(`timed out waiting for ${what}`);
}

module.exports = { cachedFileCount, readInput, Seed, ScoreFile, Moments, referenceName, mustEqual, playScript, serveBuild, sleep, waitUntil,
                   CompareSounds, judgeSounds };
