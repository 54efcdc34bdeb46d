// daily_test.js: the page's daily voyage, run by browser_test.js in the same Chromium: ?daily=
// names the day under the picture (and a day that is no date says so); the committed daily
// replay's buttons pressed in the page, on that day, leave daily-YYYY-MM-DD.qbr with the
// desktop's bytes, offered for download; the same file opened with the file button plays to its
// recorded end; the "Daily voyage" button is a keyboard-reachable button that opens today's.
"use strict";
const fs = require("fs");
const path = require("path");
const { readReplayHeader, dailySession, asVersionThree } = require("./replay_file.js");

const ReplayFolder = "/home/web_user/.Quillbrine/replays/";
const ScoreFile = "/home/web_user/.Quillbrine/score";
const Daily = "tests/replays/daily-short.qbr";

async function run({ send, evaluate, waitFor, waitThrough, openPage, base }) {
  const started = "typeof Module !== 'undefined' && Module.calledRun === true";
  const dayLine = () => evaluate("document.getElementById('daily-line').textContent");

  const daily = readReplayHeader(Daily);
  if (daily.version !== 2 || daily.flags !== 1) throw new Error(`${Daily} is not a daily voyage`);
  const day = daily.day;
  const keptName = `daily-${day}.qbr`;

  // 1. A day that is no date: said under the picture; the games are ordinary.
  for (const asked of ["2026-02-30", "0000-00-00", "2026-13-01", "2025-02-29", "2026-1-01"]) {
    await openPage(`daily=${asked}&step`);
    if (!(await dayLine()).includes(`?daily=${asked} is not a date`))
      throw new Error(`?daily=${asked} gives "${await dayLine()}"`);
  }

  // 2. The committed daily game's buttons pressed in the page on its day, after the credits,
  // Play and the card, with its best score on record: its game over leaves the day's game with
  // the same bytes (but the version text), as this release writes them (with its rules number).
  const withoutVersion = (bytes) => bytes && [...bytes.slice(0, 6), ...bytes.slice(7 + bytes[6])];
  const want = withoutVersion(asVersionThree(Array.from(fs.readFileSync(Daily))));
  await openPage(`seed=${daily.seed}&daily=${day}&step`);
  if ((await dayLine()) !== `Daily voyage of ${day} (UTC): every game sails that day's islands`)
    throw new Error(`the line under the picture says "${await dayLine()}"`);
  await evaluate(`Module.qbFS.mkdirTree(${JSON.stringify(path.dirname(ScoreFile))}),
                  Module.qbFS.writeFile(${JSON.stringify(ScoreFile)}, "${daily.startBest}"),
                  (() => { try { Module.qbFS.unlink(${JSON.stringify(ReplayFolder + keptName)}); } catch (e) {} })(), true`);
  const session = dailySession(daily);
  const frames = await evaluate(`(() => {
    const codes = [0, 1, 3, 2, 4, 5, 7, 6, 8].map((b) => Module._webKeyCode(b));
    let held = 0, frame = 0;
    for (const [at, buttons] of ${JSON.stringify(session.changes)}) {
      if (at > frame) frame = Module._webStepFrames(at - frame);
      for (let bit = 0; bit < 9; bit++)
        if (((held ^ buttons) >> bit) & 1) Module._webKeyEvent(codes[bit], (buttons >> bit) & 1);
      held = buttons;
    }
    return Module._webStepFrames(${session.end} - frame);
  })()`);
  if (frames !== session.end) throw new Error(`the daily session ran ${frames} frames`);
  await waitFor(`!Module.qbSaving() && document.querySelector('#replay-files a[download="${keptName}"]')`,
                `${keptName} to be saved and offered`);
  const offered = await evaluate(`(async () => {
    const link = document.querySelector('#replay-files a[download="${keptName}"]');
    return Array.from(new Uint8Array(await (await fetch(link.href)).arrayBuffer()));
  })()`);
  if (JSON.stringify(withoutVersion(offered)) !== JSON.stringify(want))
    throw new Error(`the page's ${keptName} (${offered.length} bytes) is not the desktop's ${Daily} (${want.length})`);
  console.log(`ok: ${path.basename(Daily)}'s buttons on ?daily=${day} leave ${keptName} with the desktop's bytes, offered for download`);

  // 3. The daily replay opened with the file button plays its day to the recorded end.
  const { root } = await send("DOM.getDocument", { depth: 0 });
  const { nodeId } = await send("DOM.querySelector", { nodeId: root.nodeId, selector: "#replay-open input" });
  await send("DOM.setFileInputFiles", { nodeId, files: [path.resolve(Daily)] });
  await waitThrough(`${started} && Module.qbReplayName === ${JSON.stringify(path.basename(Daily))}`, "the replay page");
  const end = await evaluate(`Module._webStepFrames(${daily.gameEnd + 1})`);
  if (end !== daily.gameEnd + 1) throw new Error(`the daily replay stopped at frame ${end}`);
  const ending = `ended at frame ${daily.gameEnd} with ${daily.gold} gold, as recorded`;
  const replayLine = await evaluate("document.getElementById('replay-line').textContent");
  if (!replayLine.includes(ending)) throw new Error(`the daily replay's end says "${replayLine}"`);
  if (!(await dayLine()).startsWith(`Daily voyage of ${day}`))
    throw new Error(`watching the daily replay, the line under the picture says "${await dayLine()}"`);
  console.log(`ok: ${path.basename(Daily)} opened in the page ${ending}`);

  // 4. The button: a real button with its label, reached by Tab; pressed, it opens today's.
  await openPage("step");
  const button = await evaluate(`(() => {
    const b = document.getElementById("daily-button");
    return b && [b.tagName, b.getAttribute("aria-label") || "", b.tabIndex, b.textContent];
  })()`);
  if (!button || button[0] !== "BUTTON" || !button[1] || button[2] < 0 || button[3] !== "Daily voyage")
    throw new Error(`the Daily voyage button is ${JSON.stringify(button)}`);
  if ((await dayLine()) !== "") throw new Error("an ordinary page names a day");
  await evaluate("document.getElementById('daily-button').focus(), true");
  await send("Input.dispatchKeyEvent", { type: "keyDown", code: "Space", key: " ", text: " ", windowsVirtualKeyCode: 32 });
  await send("Input.dispatchKeyEvent", { type: "keyUp", code: "Space", key: " ", windowsVirtualKeyCode: 32 });
  const before = new Date().toISOString().slice(0, 10);
  await waitThrough(`${started} && location.search === "?daily"`, "today's voyage after the button");
  const after = new Date().toISOString().slice(0, 10);
  const said = await dayLine();
  // Across midnight UTC the page may have sailed either day.
  if (!said.startsWith(`Daily voyage of ${before} `) && !said.startsWith(`Daily voyage of ${after} `))
    throw new Error(`after the button the line says "${said}", today is ${after} (UTC)`);
  console.log(`ok: the Daily voyage button (Space from the keyboard) opens today's: "${said}"`);
  await openPage("step");
}

module.exports = { run };
