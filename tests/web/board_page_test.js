// board_page_test.js: the board's pages in a headless browser (Chromium over its DevTools
// protocol, or Firefox over WebDriver BiDi), on a board this test starts with the browser build
// under /play/, or on two board servers of one database it is given: a daily replay sent with
// the upload form is ranked on the page (its name shown as text), the other server shows the
// same row, and "Watch" opens /play/?watch=ID where the game plays that replay; the committed
// daily voyage (tests/replays/daily-short.qbr) is played in the board's /play/ with keys and
// sent with the game over's "Send to the board" under a new name (its token kept in the
// browser's storage and sent again), the other server lists that name as text with the played
// gold, and "Watch" plays it; the board's pages and the game's page run without a console error
// under their security policies. DAY is the board's today: the daily replays' day.
// Usage: node tests/web/board_page_test.js [--browser chromium|firefox] [--boards URL,URL]
//          DIST_WEB BOARD_BINARY DAILY_REPLAY DAY [VERIFIER]
// With --boards the servers are running already (told DAY is today); BOARD_BINARY is unused.
"use strict";
const { spawn } = require("child_process");
const fs = require("fs");
const os = require("os");
const path = require("path");
const { launchChromium } = require("./cdp.js");
const { launchFirefox } = require("./bidi.js");
const { readReplayHeader, dailySession } = require("./replay_file.js");

const args = process.argv.slice(2);
const option = (name, fallback) => {
  const at = args.indexOf(name);
  return at < 0 ? fallback : args.splice(at, 2)[1];
};
const browserName = option("--browser", "chromium");
const givenBoards = option("--boards", "");
const [distDir, boardBinary, replayFile, day, verifier] = args;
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

const DailyReplay = "tests/replays/daily-short.qbr";

// Opens the board's /play/ on the committed daily replay's day, seed and best score, stepped,
// and presses its buttons as the game's keys up to its game over. The frames go in slices, so
// no single call into the page runs long on a busy machine.
async function playDaily(evaluate, navigate, waitFor, base) {
  const header = readReplayHeader(DailyReplay);
  if (header.version !== 2 || header.flags !== 1 || header.day !== day)
    throw new Error(`${DailyReplay} is no daily voyage of ${day}`);
  await evaluate("window.qbLeft = true");
  await navigate(`${base}/play/?seed=${header.seed}&daily=${day}&step`);
  await waitFor("!window.qbLeft && typeof Module !== 'undefined' && Module.calledRun === true", "the game");
  const score = "/home/web_user/.Quillbrine/score";
  await evaluate(`Module.qbFS.mkdirTree(${JSON.stringify(path.dirname(score))}),
                  Module.qbFS.writeFile(${JSON.stringify(score)}, "${header.startBest}"), true`);
  const session = dailySession(header);
  await evaluate(`(() => {
    const codes = [0, 1, 3, 2, 4, 5, 7, 6, 8].map((b) => Module._webKeyCode(b));
    const changes = ${JSON.stringify(session.changes)}, end = ${session.end};
    let held = 0, frame = 0, next = 0;
    // Runs up to \`slice\` frames; returns the frame reached.
    window.qbPlay = (slice) => {
      const stop = Math.min(end, frame + slice);
      while (frame < stop) {
        if (next < changes.length && changes[next][0] <= frame) {
          const buttons = changes[next++][1];
          for (let bit = 0; bit < 9; bit++)
            if (((held ^ buttons) >> bit) & 1) Module._webKeyEvent(codes[bit], (buttons >> bit) & 1);
          held = buttons;
          continue;
        }
        const to = Math.min(stop, next < changes.length ? changes[next][0] : stop);
        const ran = Module._webStepFrames(to - frame);
        if (ran !== to) throw new Error("the game stopped at frame " + ran + ", not " + to);
        frame = ran;
      }
      return frame;
    };
    return true; })()`);
  let frames = 0;
  while (frames < session.end) frames = await evaluate("window.qbPlay(1000)");
  return { header, frames };
}

// What the console may say on purpose: the missing run's fetch, and the played run sent a
// second time (answered 409).
const expected = (text, url) => /favicon|\/api\/runs\/999999\.qbr/.test(url) ||
  (/ status of 409 /.test(text) && /\/api\/runs\?name=Bo%20b_2\.$/.test(url));

// Chromium over its DevTools protocol: { name, navigate, evaluate, setFiles, problems, close }.
async function chromiumDriver(work) {
  const browser = launchChromium(path.join(work, "profile"));
  const problems = [];
  let session = null;
  browser.on((m) => {
    if (m.sessionId !== session) return;
    if (m.method === "Runtime.exceptionThrown")
      problems.push(`exception: ${m.params.exceptionDetails.exception?.description || m.params.exceptionDetails.text}`);
    if (m.method === "Log.entryAdded" && m.params.entry.level === "error" &&
        !expected(m.params.entry.text, m.params.entry.url || ""))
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
  } catch (error) {
    await browser.close();
    throw error;
  }
  return {
    name: "Chromium",
    navigate: (url) => send("Page.navigate", { url }),
    evaluate: async (expression) => {
      const r = await send("Runtime.evaluate", { expression, returnByValue: true, awaitPromise: true });
      if (r.exceptionDetails) throw new Error(`${expression}: ${r.exceptionDetails.exception?.description || r.exceptionDetails.text}`);
      return r.result.value;
    },
    setFiles: async (selector, files) => {
      const { root } = await send("DOM.getDocument", { depth: 0 });
      const { nodeId } = await send("DOM.querySelector", { nodeId: root.nodeId, selector });
      await send("DOM.setFileInputFiles", { nodeId, files });
    },
    problems,
    close: () => browser.close(),
  };
}

// Firefox over WebDriver BiDi, the same shape.
async function firefoxDriver(work) {
  const profile = path.join(work, "profile");
  fs.mkdirSync(profile);
  const bidi = await launchFirefox(profile);
  const problems = [];
  const context = bidi.context;
  try {
    await bidi.send("session.subscribe", { events: ["log.entryAdded"] });
  } catch (error) {
    await bidi.close();
    throw error;
  }
  bidi.on((m) => {
    const e = m.params;
    if (m.method === "log.entryAdded" && (e.level === "error" || e.type === "javascript") && !expected(e.text, ""))
      problems.push(`${e.type} ${e.level}: ${e.text}`);
  });
  return {
    name: bidi.version,
    navigate: (url) => bidi.send("browsingContext.navigate", { context, url, wait: "none" }),
    evaluate: (expression) => bidi.evaluate(context, expression),
    setFiles: async (selector, files) => {
      const r = await bidi.send("script.evaluate", { expression: `document.querySelector(${JSON.stringify(selector)})`,
        target: { context }, awaitPromise: false, resultOwnership: "root" });
      if (r.type !== "success" || !r.result.sharedId) throw new Error(`no ${selector} to give files to`);
      await bidi.send("input.setFiles", { context, element: { sharedId: r.result.sharedId }, files });
    },
    problems,
    close: () => bidi.close(),
  };
}

async function main() {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), "qb-board-page-"));
  let board = null, browser = null;
  try {
    // The first server takes the upload and shows its row; the second must show the same board.
    let base, other;
    if (givenBoards) {
      [base, other] = givenBoards.split(",").map((u) => u.replace(/\/+$/, ""));
      other = other || base;
    } else {
      ({ child: board, base } = await startBoard(work));
      other = base;
    }
    browser = await (browserName === "firefox" ? firefoxDriver : chromiumDriver)(work);
    const { evaluate, navigate } = browser;
    // Polls through navigations, when the page's context may be gone for a moment.
    const waitFor = async (expression, what, seconds = 60) => {
      for (let i = 0; i < seconds * 20; i++) {
        try { if (await evaluate(expression)) return; } catch (e) { /* navigating */ }
        await sleep(50);
      }
      // What the page says then: the answer line the wait was for, where there is one.
      const said = await evaluate(`(document.querySelector('#answer, #board-send output') || {}).textContent`).catch(() => undefined);
      throw new Error(`timed out waiting for ${what}${said ? ` (the page says "${said.trim()}")` : ""}`);
    };
    // Opens a board's own page and waits for it (not the page it leaves).
    const openBoard = async (at) => {
      await evaluate("window.qbLeft = true").catch(() => {});
      await navigate(`${at}/`);
      await waitFor("!window.qbLeft && document.readyState === 'complete' && !!document.getElementById('upload')", "the board's page");
    };
    console.log(`board page test in ${browser.name}${other !== base ? ", two servers of one database" : ""}`);

    // 1. Today's board, empty; the replay sent with the form under a name.
    await openBoard(base);
    if (!(await evaluate("!!document.getElementById('empty')"))) throw new Error("a new board is not empty");
    const name = "Ann-1 .x_";
    await evaluate(`document.querySelector('#upload input[name=name]').value = ${JSON.stringify(name)}, true`);
    await browser.setFiles("#upload input[type=file]", [path.resolve(replayFile)]);
    await evaluate("document.getElementById('upload').requestSubmit(), true");
    await waitFor("/^Ranked 1 /.test(document.getElementById('answer').textContent)", "the run ranked", 120);
    const token = await evaluate(`localStorage.getItem("quillbrine-board-token:" + ${JSON.stringify(name.toLowerCase())})`);
    if (!/^[0-9a-f]{32}$/.test(token || "")) throw new Error(`no token kept: ${token}`);
    // 2. The page after its reload: one row, the name as text, a Watch link; the other server's
    // page shows the same row.
    const readRow = `(() => { const r = document.querySelector('#board tr[data-id]');
      return { name: r.querySelector('.name').textContent, watch: r.querySelector('a').getAttribute('href') }; })()`;
    await waitFor("!!document.querySelector('#board tr[data-id]')", "the ranked row");
    const row = await evaluate(readRow);
    if (row.name !== name || !/^\/play\/\?watch=\d+$/.test(row.watch))
      throw new Error(`the row: ${JSON.stringify(row)}`);
    if (other !== base) {
      await openBoard(other);
      const there = await evaluate(`!!document.querySelector('#board tr[data-id]') && ${readRow}`);
      if (JSON.stringify(there) !== JSON.stringify(row))
        throw new Error(`the other server's row: ${JSON.stringify(there)}, not ${JSON.stringify(row)}`);
      console.log("ok: the run sent to one server is on the other's board");
    }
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
    // 4. The committed daily voyage played in the board's /play/ with keys, on its day and from
    // its seed and best score, as tests/web/daily_test.js plays it; its game over offers "Send to
    // the board", which sends it under a new name (its token kept in the browser's storage).
    if (verifier) {
      console.log("board page test: a played run not sent: the board has a stand-in verifier");
    } else {
      const { header, frames } = await playDaily(evaluate, navigate, waitFor, other);
      console.log(`ok: ${path.basename(DailyReplay)}'s buttons pressed as keys in the board's /play/: ${frames} frames`);
      const player = "Bo b_2.";
      await waitFor("!!document.querySelector('#board-send input')", "Send to the board after the game over");
      const offered = await evaluate("document.querySelector('#board-send .board-game').textContent");
      if (!offered.includes(`best game, ${header.gold} gold`))
        throw new Error(`"Send to the board" offers "${offered}", the day's best has ${header.gold} gold`);
      // Sent with Enter in the name: the page makes the name's token first, and the keys go
      // back to the game.
      await evaluate(`(() => { const name = document.querySelector('#board-send input');
                      name.value = ${JSON.stringify(player)}; name.focus();
                      document.querySelector('#board-send').requestSubmit(); return true; })()`);
      const said = "document.querySelector('#board-send output').textContent";
      await waitFor(`/ranked \\d+ with /.test(${said})`, "the played run ranked", 120);
      if (!(await evaluate(said)).includes(` with ${header.gold} gold on ${day}: the board of ${day}`))
        throw new Error(`the game's send says "${await evaluate(said)}", the play made ${header.gold} gold on ${day}`);
      const link = await evaluate("document.querySelector('#board-send output a').getAttribute('href')");
      if (link !== `/days/${day}`) throw new Error(`the answer links to ${link}`);
      if (await evaluate("document.activeElement === document.querySelector('#board-send input')"))
        throw new Error("after the send the keys still go to the name");
      const kept = await evaluate(`[localStorage.getItem("quillbrine-board-token:" + ${JSON.stringify(player.toLowerCase())}),
                                    localStorage.getItem("quillbrine-board-name")]`);
      if (!/^[0-9a-f]{64}$/.test(kept[0] || "") || kept[1] !== player)
        throw new Error(`the game kept ${JSON.stringify(kept)} for ${player}`);
      // An answer lost on the way: sent again, the board names the stored run and its name.
      await evaluate(`document.querySelector('#board-send button').click(), true`);
      await waitFor(`/on the board already as run \\d+ of ${player.replace(/\./g, "\\.")}/.test(${said})`,
                    "the same run named as sent before", 60);
      // Another device: the token shown here, pasted into a browser storage without it, holds
      // the name: a copy of the run (another version text) sent with it is answered as a copy
      // (409), past the name's check (not 401 or 403).
      const shown = await evaluate(`(() => { const d = document.getElementById('board-device'); d.open = true;
                                     d.dispatchEvent(new Event('toggle')); return d.querySelector('code').textContent; })()`);
      if (shown !== kept[0]) throw new Error(`"Use this name on another device" shows ${shown}`);
      await evaluate(`localStorage.clear(), (() => { const d = document.getElementById('board-device');
                      document.querySelector('#board-send input').value = ${JSON.stringify(player)};
                      d.querySelector('input').value = ${JSON.stringify(shown)};
                      d.querySelector('button').click(); return true; })()`);
      const moved = await evaluate(`localStorage.getItem("quillbrine-board-token:" + ${JSON.stringify(player.toLowerCase())})`);
      if (moved !== shown) throw new Error(`the pasted token was kept as ${moved}`);
      const copy = await evaluate(`(async () => {
        const bytes = Module.qbFS.readFile("/home/web_user/.Quillbrine/replays/daily-${day}.qbr").slice();
        bytes[7] = bytes[7] === 0x39 ? 0x38 : 0x39;
        const r = await fetch("/api/runs?name=" + encodeURIComponent(${JSON.stringify(player)}), { method: "POST",
          headers: { "Content-Type": "application/octet-stream", Authorization: "Bearer " + ${JSON.stringify(shown)} }, body: bytes });
        return [r.status, (await r.json()).name];
      })()`);
      if (copy[0] !== 409 || copy[1] !== player) throw new Error(`the pasted token's copy was answered ${JSON.stringify(copy)}`);
      console.log(`ok: "Send to the board" sent the day's best (${header.gold} gold) with a token made first, the keys back to the game; sent again and from "another device", the board named the run`);
      // The board's "Play the daily voyage" opens the game on today's voyage.
      await openBoard(base);
      const play = await evaluate("Array.from(document.querySelectorAll('a')).find((a) => a.textContent === 'Play the daily voyage').getAttribute('href')");
      if (play !== "/play/?daily") throw new Error(`"Play the daily voyage" links to ${play}`);
      // 5. The board (of the first server, where there are two) lists the player as text with
      // the played gold; Watch plays that run.
      await openBoard(base);
      const rows = await evaluate(`Array.from(document.querySelectorAll('#board tr[data-id]')).map((r) =>
        ({ name: r.querySelector('.name').textContent, elements: r.querySelector('.name').children.length,
           gold: r.children[2].textContent, watch: r.querySelector('a').getAttribute('href') }))`);
      const mine = rows.find((r) => r.name === player);
      if (!mine || mine.elements !== 0 || mine.gold !== String(header.gold) || !/^\/play\/\?watch=\d+$/.test(mine.watch))
        throw new Error(`the board's rows: ${JSON.stringify(rows)}`);
      await evaluate(`Array.from(document.querySelectorAll('#board tr[data-id]'))
        .find((r) => r.querySelector('.name').textContent === ${JSON.stringify(player)}).querySelector('a').click(), true`);
      const id = mine.watch.replace(/\D+/g, "");
      await waitFor(`typeof Module !== 'undefined' && Module.calledRun === true && location.search === '' &&
                     document.getElementById('replay-line').textContent.startsWith('watching run ${id}.qbr') &&
                     document.getElementById('daily-line').textContent.startsWith('Daily voyage of ${day}')`,
                    "the played run watched in the game", 120);
      const first = await evaluate("Module._webFramesRun()");
      await waitFor(`Module._webFramesRun() > ${first}`, "the watched played run to move on", 60);
      console.log(`ok: the board lists ${player} as text with ${header.gold} gold; Watch plays run ${id} in the game`);
    }
    // 6. A run the board does not have: one line, and the player's game.
    await navigate(`${base}/play/?watch=999999`);
    await waitFor("/run 999999: /.test(document.getElementById('replay-line').textContent)", "the missing run's line");
    if (browser.problems.length) throw new Error(browser.problems.join("\n"));
    console.log(`board page test: passed in ${browser.name} (a file sent, ranked, shown as text, watched${verifier ? "" : "; a daily voyage played with keys, sent from the game, ranked, watched"})`);
  } finally {
    if (browser) await browser.close();
    if (board) {
      board.kill("SIGTERM");
      await new Promise((r) => (board.exitCode !== null ? r() : board.once("exit", r)));
    }
    fs.rmSync(work, { recursive: true, force: true, maxRetries: 20, retryDelay: 250 });
  }
}

main().catch((error) => {
  console.error(`board page test: FAILED: ${error.message}`);
  process.exit(1);
});
