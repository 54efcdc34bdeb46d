// replay_test.js: the page's replays, run by browser_test.js in the same Chromium: a game
// played to its end in the page leaves last.qbr in IndexedDB (the same bytes the desktop
// recorded for the same buttons) and offers it for download; a replay opened with the file
// button plays as the desktop runner plays it, frame for frame, to the recorded end, and one
// dropped on the page plays in real time; a damaged file gets one line naming it and the game
// goes on.
"use strict";
const fs = require("fs");
const os = require("os");
const path = require("path");
const { readReplayHeader } = require("./replay_file.js");

const ReplayFolder = "/home/web_user/.Quillbrine/replays/";
const ScoreFile = "/home/web_user/.Quillbrine/score";
const Driven = "tests/replays/short-loss.qbr";   // played through the page's keys
const Watched = "tests/replays/new-best.qbr";    // opened with the file button

// The frames of the watched replay held against the desktop's (scripts/test-web.sh dumps them).
function watchedFrames() {
  const h = readReplayHeader(Watched);
  return [h.gameStart, h.gameStart + 4000, h.gameEnd];
}

async function run({ send, evaluate, waitFor, waitThrough, openPage, shot, compare, base }) {
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
  const started = "typeof Module !== 'undefined' && Module.calledRun === true";
  const readFile = (file) => evaluate(`(() => { try { return Array.from(Module.qbFS.readFile(${JSON.stringify(file)})); } catch (e) { return null; } })()`);
  const line = () => evaluate("document.getElementById('replay-line').textContent");
  const chooseFile = async (file) => {
    const { root } = await send("DOM.getDocument", { depth: 0 });
    const { nodeId } = await send("DOM.querySelector", { nodeId: root.nodeId, selector: "#replay-open input" });
    await send("DOM.setFileInputFiles", { nodeId, files: [path.resolve(file)] });
  };

  // 1. The buttons of a recorded game pressed in the page, from the same seed and best score:
  // at its game over the page writes last.qbr, saves it to IndexedDB and offers it.
  const driven = readReplayHeader(Driven);
  // A replay carries the version text of the build that wrote it (a length byte after the magic
  // and the format number); the page writes its own, the rest must be the committed bytes.
  const versionOf = (bytes) => bytes && String.fromCharCode(...bytes.slice(7, 7 + bytes[6]));
  const withoutVersion = (bytes) => bytes && [...bytes.slice(0, 6), ...bytes.slice(7 + bytes[6])];
  const want = withoutVersion(Array.from(fs.readFileSync(Driven)));
  await openPage(`seed=${driven.seed}&step`);
  await evaluate(`Module.qbFS.mkdirTree(${JSON.stringify(path.dirname(ScoreFile))}),
                  Module.qbFS.writeFile(${JSON.stringify(ScoreFile)}, "${driven.startBest}"), true`);
  const frames = await evaluate(`(() => {
    // Bit b of a change is button b (A, B, Down, Up, Left, Right, Space, Start, Escape); the
    // page's key codes are numbered A, B, Up, Down, Left, Right, Start, Space, Escape.
    const codes = [0, 1, 3, 2, 4, 5, 7, 6, 8].map((b) => Module._webKeyCode(b));
    let held = 0, frame = 0;
    for (const [at, buttons] of ${JSON.stringify(driven.changes)}) {
      if (at > frame) frame = Module._webStepFrames(at - frame);
      for (let bit = 0; bit < 9; bit++)
        if (((held ^ buttons) >> bit) & 1) Module._webKeyEvent(codes[bit], (buttons >> bit) & 1);
      held = buttons;
    }
    return Module._webStepFrames(${driven.gameEnd + 1} - frame);
  })()`);
  if (frames !== driven.gameEnd + 1) throw new Error(`the driven game ran ${frames} frames`);
  await waitFor("!Module.qbSaving() && document.querySelector('#replay-files a[download=\"last.qbr\"]')",
                "last.qbr to be saved and offered");
  const offered = await evaluate(`(async () => {
    const link = document.querySelector('#replay-files a[download="last.qbr"]');
    return Array.from(new Uint8Array(await (await fetch(link.href)).arrayBuffer()));
  })()`);
  const pageVersion = await evaluate("document.getElementById('version').textContent.replace(/^Quillbrine /, '')");
  if (versionOf(offered) !== pageVersion)
    throw new Error(`the page's last.qbr names version "${versionOf(offered)}", the page "${pageVersion}"`);
  if (JSON.stringify(withoutVersion(offered)) !== JSON.stringify(want))
    throw new Error(`the page's last.qbr (${offered.length} bytes) is not the desktop's ${Driven} (${want.length})`);
  if (await evaluate("!!document.querySelector('#replay-files a[download=\"best.qbr\"]')"))
    throw new Error("best.qbr offered after a game that set no best score");
  await openPage("step");
  if (JSON.stringify(withoutVersion(await readFile(ReplayFolder + "last.qbr"))) !== JSON.stringify(want))
    throw new Error("last.qbr did not survive a reload");
  if (!(await evaluate("!!document.querySelector('#replay-files a[download=\"last.qbr\"]')")))
    throw new Error("last.qbr is not offered after a reload");
  console.log(`ok: a game over in the page leaves ${path.basename(Driven)}'s bytes (with its own version text) as last.qbr, kept across a reload and offered for download`);

  // 2. A replay opened with the file button plays as the desktop runner plays it; A held
  // meanwhile does nothing, and the player's score and replays stay as they were.
  const watched = readReplayHeader(Watched);
  await chooseFile(Watched);
  await waitThrough(`${started} && Module.qbReplayName === ${JSON.stringify(path.basename(Watched))}`, "the replay page");
  await send("Input.dispatchKeyEvent", { type: "rawKeyDown", code: "AltLeft", key: "Alt", windowsVirtualKeyCode: 18, location: 1 });
  let frame = 0;
  for (const at of watchedFrames()) {
    frame = await evaluate(`Module._webStepFrames(${at + 1 - frame})`);
    if (frame !== at + 1) throw new Error(`the replay page at frame ${frame}, expected ${at + 1}`);
    await compare(await shot(), `replay/frame-${String(at).padStart(6, "0")}.png`, `replay frame ${at}`);
  }
  await send("Input.dispatchKeyEvent", { type: "keyUp", code: "AltLeft", key: "Alt", windowsVirtualKeyCode: 18, location: 1 });
  if ((await evaluate("Module._webStepFrames(10)")) !== frame) throw new Error("the replay ran past its end");
  const ending = `ended at frame ${watched.gameEnd} with ${watched.gold} gold, as recorded`;
  if (!(await line()).includes(ending)) throw new Error(`the replay's end says "${await line()}"`);
  await compare(await shot(), `replay/frame-${String(watched.gameEnd).padStart(6, "0")}.png`, "replay's last frame kept");
  if (String.fromCharCode(...(await readFile(ScoreFile))) !== String(driven.startBest) ||
      JSON.stringify(withoutVersion(await readFile(ReplayFolder + "last.qbr"))) !== JSON.stringify(want))
    throw new Error("watching a replay touched the player's score or replays");
  console.log(`ok: ${path.basename(Watched)} opened in the page plays the desktop's frames and ends "${ending}"`);
  // A key at the end goes back to the player's game.
  await send("Input.dispatchKeyEvent", { type: "rawKeyDown", code: "KeyZ", key: "z", windowsVirtualKeyCode: 90 });
  await send("Input.dispatchKeyEvent", { type: "keyUp", code: "KeyZ", key: "z", windowsVirtualKeyCode: 90 });
  await waitThrough(`${started} && !Module.qbReplayName && Module._webFramesRun() === 0`, "the player's game after the replay");

  // 3. A damaged file: one line naming it and what is wrong; the game goes on.
  const broken = path.join(fs.mkdtempSync(path.join(os.tmpdir(), "qb-replay-")), "broken.qbr");
  fs.writeFileSync(broken, fs.readFileSync(Watched).subarray(0, 20));
  await chooseFile(broken);
  await waitFor("document.getElementById('replay-line').textContent.startsWith('broken.qbr: ')", "the damaged file's line");
  if ((await evaluate("Module._webStepFrames(5)")) !== 5 || (await evaluate("!!Module.qbReplayName")))
    throw new Error("the game stopped after a damaged replay");
  console.log(`ok: a damaged replay gets "${await line()}" and the game goes on`);
  fs.rmSync(path.dirname(broken), { recursive: true, force: true });

  // 4. A file dropped on the page, in real time: the frames before the game go by at once,
  // then 40 frames a second, and Start makes it four times as fast.
  await openPage("");
  const data = { items: [], files: [path.resolve(Watched)], dragOperationsMask: 1 };
  for (const type of ["dragEnter", "dragOver", "drop"])
    await send("Input.dispatchDragEvent", { type, x: 200, y: 150, data });
  await waitThrough(`${started} && Module.qbReplayName && Module._webFramesRun() > ${watched.gameStart}`, "the replay to reach its game");
  const rate = async () => {
    const a = await evaluate("[Module._webFramesRun(), performance.now()]");
    await sleep(1000);
    const b = await evaluate("[Module._webFramesRun(), performance.now()]");
    return (b[0] - a[0]) / ((b[1] - a[1]) / 1000);
  };
  const normal = await rate();
  await send("Input.dispatchKeyEvent", { type: "rawKeyDown", code: "Enter", key: "Enter", windowsVirtualKeyCode: 13 });
  await send("Input.dispatchKeyEvent", { type: "keyUp", code: "Enter", key: "Enter", windowsVirtualKeyCode: 13 });
  const fast = await rate();
  // A busy machine may give fewer animation frames; Start still makes it about four times.
  if (normal < 25 || normal > 44 || fast / normal < 3 || fast / normal > 5)
    throw new Error(`the replay runs ${normal.toFixed(1)} frames a second, ${fast.toFixed(1)} after Start`);
  console.log(`ok: a replay runs ${normal.toFixed(1)} frames a second, ${fast.toFixed(1)} after Start`);
  await openPage("step");
}

module.exports = { run, watchedFrames, Watched };
