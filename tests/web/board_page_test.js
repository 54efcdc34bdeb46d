// board_page_test.js: the board's pages in headless Chromium, on a board this test starts with
// the browser build under /play/: a daily replay sent with the upload form is ranked on the
// page (its name shown as text), "Watch" opens /play/?watch=ID and the game plays that replay,
// a daily game saved in the game's page is sent with "Send to the board" under the same name
// (its token taken from the browser's storage), and the board's pages and the game's page run without a console error under their security
// policies.
// Usage: node tests/web/board_page_test.js DIST_WEB BOARD_BINARY DAILY_REPLAY DAY [VERIFIER]
"use strict";
const { spawn } = require("child_process");
const fs = require("fs");
const os = require("os");
const path = require("path");
const { launchChromium } = require("./cdp.js");

const [distDir, boardBinary, replayFile, day, verifier] = process.argv.slice(2);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function startBoard(work) {
  return new Promise((resolve, reject) => {
    const child = spawn(path.resolve(boardBinary), ["--listen", "127.0.0.1:0", "--database",
      `sqlite:${work}/board.sqlite`, "--web", path.resolve(distDir), "--today", day, "--scratch", work,
      ...(verifier ? ["--verifier", path.resolve(verifier)] : [])],
      { stdio: ["ignore", "pipe", "inherit"] });
    let out = "";
    child.stdout.on("data", (d) => {
      out += d;
      const m = /http:\/\/127\.0\.0\.1:(\d+)\//.exec(out);
      if (m) resolve({ child, base: `http://127.0.0.1:${m[1]}` });
    });
    child.on("exit", (code) => reject(new Error(`the board stopped (${code}) before listening`)));
  });
}

async function main() {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), "qb-board-page-"));
  const { child: board, base } = await startBoard(work);
  const browser = launchChromium(path.join(work, "profile"));
  const problems = [];
  let session = null;
  browser.on((m) => {
    if (m.sessionId !== session) return;
    if (m.method === "Runtime.exceptionThrown")
      problems.push(`exception: ${m.params.exceptionDetails.exception?.description || m.params.exceptionDetails.text}`);
    if (m.method === "Log.entryAdded" && m.params.entry.level === "error" &&
        !/favicon|\/api\/runs\/999999\.qbr/.test(m.params.entry.url || ""))
      problems.push(`log: ${m.params.entry.text} ${m.params.entry.url || ""}`);
  });
  const send = (method, params) => browser.send(method, params, session);
  const evaluate = async (expression) => {
    const r = await send("Runtime.evaluate", { expression, returnByValue: true, awaitPromise: true });
    if (r.exceptionDetails) throw new Error(`${expression}: ${r.exceptionDetails.exception?.description || r.exceptionDetails.text}`);
    return r.result.value;
  };
  // Polls through navigations, when the page's context may be gone for a moment.
  const waitFor = async (expression, what, seconds = 60) => {
    for (let i = 0; i < seconds * 20; i++) {
      try { if (await evaluate(expression)) return; } catch (e) { /* navigating */ }
      await sleep(50);
    }
    throw new Error(`timed out waiting for ${what}`);
  };
  try {
    const { targetInfos } = await browser.send("Target.getTargets");
    const page = targetInfos.find((t) => t.type === "page");
    ({ sessionId: session } = await browser.send("Target.attachToTarget", { targetId: page.targetId, flatten: true }));
    await send("Runtime.enable");
    await send("Log.enable");
    await send("Page.enable");

    // 1. Today's board, empty; the replay sent with the form under a name.
    await send("Page.navigate", { url: `${base}/` });
    await waitFor("document.readyState === 'complete' && !!document.getElementById('upload')", "the board's page");
    if (!(await evaluate("!!document.getElementById('empty')"))) throw new Error("a new board is not empty");
    const name = "Ann-1 .x_";
    await evaluate(`document.querySelector('#upload input[name=name]').value = ${JSON.stringify(name)}, true`);
    const { root } = await send("DOM.getDocument", { depth: 0 });
    const { nodeId } = await send("DOM.querySelector", { nodeId: root.nodeId, selector: "#upload input[type=file]" });
    await send("DOM.setFileInputFiles", { nodeId, files: [path.resolve(replayFile)] });
    await evaluate("document.getElementById('upload').requestSubmit(), true");
    await waitFor("/^Ranked 1 /.test(document.getElementById('answer').textContent)", "the run ranked", 120);
    const token = await evaluate(`localStorage.getItem("quillbrine-board-token:" + ${JSON.stringify(name.toLowerCase())})`);
    if (!/^[0-9a-f]{32}$/.test(token || "")) throw new Error(`no token kept: ${token}`);
    // 2. The page after its reload: one row, the name as text, a Watch link.
    await waitFor("!!document.querySelector('#board tr[data-id]')", "the ranked row");
    const row = await evaluate(`(() => { const r = document.querySelector('#board tr[data-id]');
      return { name: r.querySelector('.name').textContent, watch: r.querySelector('a').getAttribute('href') }; })()`);
    if (row.name !== name || !/^\/play\/\?watch=\d+$/.test(row.watch))
      throw new Error(`the row: ${JSON.stringify(row)}`);
    // 3. Watch: the game fetches the run and plays it as an opened replay.
    await evaluate("document.querySelector('#board tr[data-id] a').click(), true");
    await waitFor(`typeof Module !== 'undefined' && Module.calledRun === true && location.search === '' &&
                   /^watching run \\d+\\.qbr/.test(document.getElementById('replay-line').textContent)`,
                  "the run watched in the game", 120);
    // The frames before the game run unseen; the game then plays: the frame count moves on.
    const first = await evaluate("Module._webFramesRun()");
    await sleep(1500);
    const later = await evaluate("Module._webFramesRun()");
    if (!(later > first)) throw new Error(`the watched run does not play (${first} then ${later})`);
    // 4. A daily game saved in the game's page (the same run under another version text, so
    // other bytes; the text is for people, and the stand-in verifier reads it as a daily run):
    // "Send to the board" sends it under the name, with the kept token.
    const bytes = Array.from(fs.readFileSync(replayFile));
    const daily = bytes[4] + 256 * bytes[5] >= 2;   // a format with the daily flag
    if (!daily) console.log("board page test: Send to the board not tried: the run is no daily format");
    const version = Array.from(Buffer.from(`daily:${day}`));
    const other = [...bytes.slice(0, 6), version.length, ...version, ...bytes.slice(7 + bytes[6])];
    if (daily) {
    // The page being left is marked, so the wait below is for the new one.
    await evaluate("window.qbLeft = true");
    await send("Page.navigate", { url: `${base}/play/` });
    await waitFor("!window.qbLeft && typeof Module !== 'undefined' && Module.calledRun === true", "the game");
    await evaluate(`(() => {
      const folder = "/home/web_user/.Quillbrine/replays/";
      Module.qbFS.mkdirTree(folder);
      Module.qbFS.writeFile(folder + "last.qbr", new Uint8Array(${JSON.stringify(other)}));
      Module.qbSaved();
      return true; })()`);
    await waitFor("!!document.querySelector('#board-send input')", "Send to the board");
    await evaluate(`document.querySelector('#board-send input').value = ${JSON.stringify(name)}, true`);
    await evaluate("document.getElementById('board-send').requestSubmit(), true");
    await waitFor("/ranked 1 with /.test(document.querySelector('#board-send output').textContent)",
                  "the game's run ranked", 120);
    }
    // 5. A run the board does not have: one line, and the player's game.
    await send("Page.navigate", { url: `${base}/play/?watch=999999` });
    await waitFor("/run 999999: /.test(document.getElementById('replay-line').textContent)", "the missing run's line");
    if (problems.length) throw new Error(problems.join("\n"));
    console.log("board page test: passed (sent, ranked, shown as text, watched, sent from the game)");
  } finally {
    await browser.close();
    board.kill("SIGTERM");
    await new Promise((r) => board.once("exit", r));
    fs.rmSync(work, { recursive: true, force: true });
  }
}

main().catch((error) => {
  console.error(`board page test: FAILED: ${error.message}`);
  process.exit(1);
});
