// board_page_test.js: the board's pages and the game's page beside a board, in a headless
// browser (Chromium over its DevTools protocol, or Firefox over WebDriver BiDi), on a board this
// test starts with the browser build under /play/, or on two board servers of one database it
// is given. The board's front page and the game's board sheet are laid out at 360 x 640 and
// 1280 x 800 with nothing off-screen and controls 44 CSS pixels tall; a daily replay sent with the
// upload form is ranked (its name shown as text, the key the board made shown once as a link),
// the other server shows the same row, and in place of "Watch" it says when the run's replay
// opens (its day still takes runs), as the game does for /play/?watch=ID. The committed daily voyage (tests/replays/daily-short.qbr) is played in the board's
// /play/ with keys; after a reload the page still offers "Send the day's best"; a name held by
// another browser is answered in plain words and nothing is kept for it; the game is sent under
// a new name, and again (named as on the board already); the link that moves the name, opened in
// a second profile, holds it there, where a worse game is answered with the name's best. A
// server of the same database dated after the run's day closes plays the run's watch. The page served by a
// plain server on another site (127.0.0.2) says where scores go, says a board that does not
// allow that site does not answer, and sends a game to one that does (--allow-origin). The
// pages run without a console error under their security policies. DAY is the board's today:
// the daily replays' day.
// Usage: node tests/web/board_page_test.js [--browser chromium|firefox] [--boards URL,URL
//          --database URL] DIST_WEB BOARD_BINARY DAILY_REPLAY DAY [VERIFIER]
// With --boards the servers are running already on --database (told DAY is today); the test
// starts two more there: one dated after the day closes, one allowing the page's other site. QB_BOARD_SHOTS=DIR keeps
// Chromium's pictures of the front page and the board sheet at both sizes.
"use strict";
const { spawn, execFileSync } = require("child_process");
const http = require("http");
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
const givenDatabase = option("--database", "");
const [distDir, boardBinary, replayFile, day, verifier] = args;
// A day takes runs until the next closes: its runs' replays open the day after that.
const closedDay = new Date(Date.parse(`${day}T00:00:00Z`) + 2 * 86400000).toISOString().slice(0, 10);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// A board server on DATABASE whose today is TODAY, with more options after.
function startBoard(work, database, today, more = []) {
  return new Promise((resolve, reject) => {
    const child = spawn(path.resolve(boardBinary), ["--listen", "127.0.0.1:0", "--database",
      database, "--web", path.resolve(distDir), "--today", today, "--scratch", work,
      ...(verifier ? ["--verifier", path.resolve(verifier)] : []), ...more],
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

// What the console may say on purpose: the missing run's fetch, a sealed run's bytes (403), the
// played run sent a second time (answered 409), the held name's refusal (403), the plain
// server's answer to the page's question for a board (404), and the browser's refusal to let
// another site's page read a board that does not allow it.
const expected = (text, url) => /favicon|\/api\/runs\/999999(\.qbr)?$/.test(url) ||
  /\/api\/days' from origin 'http:\/\/127\.0\.0\.2:\d+' has been blocked by CORS policy/.test(text) ||
  (/ERR_FAILED/.test(text) && /\/api\/days$/.test(url)) ||
  /Cross-Origin Request Blocked: .*\/api\/days/.test(text) ||
  (/ status of 403 /.test(text) && /\/api\/runs\/\d+\.qbr$/.test(url)) ||
  (/ status of 409 /.test(text) && /\/api\/runs\?name=Bo%20b_2\.$/.test(url)) ||
  (/ status of 403 /.test(text) && /\/api\/runs\?name=ANN-1%20\.X_$/.test(url)) ||
  (/ status of 404 /.test(text) && /\/api\/days$/.test(url));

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
    viewport: (width, height) => send("Emulation.setDeviceMetricsOverride", { width, height, deviceScaleFactor: 1, mobile: false }),
    shot: async (file) => fs.writeFileSync(file, Buffer.from((await send("Page.captureScreenshot", { format: "png" })).data, "base64")),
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
    viewport: (width, height) => bidi.send("browsingContext.setViewport", { context, viewport: { width, height } }),
    shot: async () => {},
    problems,
    close: () => bidi.close(),
  };
}

// What is wrong with the layout of the elements under selector in this window: any that runs
// off its sides, a button, field or the main link under 44 CSS pixels tall, a page wider than
// the window, a day's date broken over two lines.
const layoutFaults = (selector) => `(() => {
  const width = document.documentElement.clientWidth, faults = [];
  const named = (e) => e.tagName.toLowerCase() + (e.id ? "#" + e.id : e.className ? "." + String(e.className).split(" ")[0] : "");
  for (const e of document.querySelectorAll(${JSON.stringify(selector)})) {
    const r = e.getBoundingClientRect();
    if (r.width === 0 && r.height === 0) continue;
    if (r.left < -0.5 || r.right > width + 0.5) faults.push(named(e) + " spans " + Math.round(r.left) + ".." + Math.round(r.right));
    if (e.matches("a.play, button, input:not([type=file])") && r.height < 43.5) faults.push(named(e) + " is " + r.height + " px tall");
    if (e.matches(".day") && e.getClientRects().length > 1) faults.push("the date " + e.textContent + " is broken");
  }
  if (document.documentElement.scrollWidth > width) faults.push("the page is " + document.documentElement.scrollWidth + " px wide");
  return faults; })()`;
const Sizes = [[360, 640], [1280, 800]];
async function checkLayout(browser, selector, what, shotName, before = "true") {
  for (const [width, height] of Sizes) {
    await browser.viewport(width, height);
    await sleep(200);
    await browser.evaluate(before);
    const faults = await browser.evaluate(layoutFaults(selector));
    if (faults.length) throw new Error(`${what} at ${width} x ${height}: ${faults.join("; ")}`);
    if (process.env.QB_BOARD_SHOTS) await browser.shot(path.join(process.env.QB_BOARD_SHOTS, `${shotName}-${width}.png`));
  }
  console.log(`ok: ${what} fits 360 x 640 and 1280 x 800, its controls 44 pixels tall`);
}

// A plain static server of the page on a second loopback address, another site (at / and under
// /play/), which has no board.
function serve(handler) {
  return new Promise((resolve) => {
    const server = http.createServer(handler);
    server.listen(0, "127.0.0.2", () => resolve({ server, base: `http://127.0.0.2:${server.address().port}` }));
  });
}
function staticPage(distDir) {
  const types = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".json": "application/json" };
  return serve((request, response) => {
    let name = decodeURIComponent(new URL(request.url, "http://x").pathname).replace(/^\/play\//, "/");
    if (name.endsWith("/")) name += "index.html";
    const file = path.join(path.resolve(distDir), path.normalize(name));
    if (!fs.existsSync(file) || fs.statSync(file).isDirectory()) { response.writeHead(404); response.end(); return; }
    response.writeHead(200, { "Content-Type": types[path.extname(file)] || "application/octet-stream" });
    response.end(fs.readFileSync(file));
  });
}
// A daily game of DAY worse than the autopilot's: random buttons, played to the game over by the
// headless runner beside the board.
function worseGame(work, seed = "11") {
  const runner = path.join(path.dirname(path.resolve(boardBinary)), "quillbrine-headless");
  const home = path.join(work, `worse-${seed}`);
  execFileSync(runner, ["--daily", day, "--source", "random", "--present", "no", "--record", "yes",
                        "--frames", "12000", "--home", home], { env: { ...process.env, QB_INPUT_SEED: seed }, stdio: "ignore" });
  return fs.readFileSync(path.join(home, ".Quillbrine", "replays", `daily-${day}.qbr`));
}

async function main() {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), "qb-board-page-"));
  let board = null, browser = null, second = null, closed = null, portal = null;
  const servers = [];
  try {
    // The first server takes the upload and shows its row; the second must show the same board.
    let base, other;
    const database = givenBoards ? givenDatabase : `sqlite:${work}/board.sqlite`;
    if (givenBoards) {
      [base, other] = givenBoards.split(",").map((u) => u.replace(/\/+$/, ""));
      other = other || base;
      if (!database) throw new Error("--boards needs --database, the boards' database");
    } else {
      ({ child: board, base } = await startBoard(work, database, day));
      other = base;
    }
    const driver = browserName === "firefox" ? firefoxDriver : chromiumDriver;
    browser = await driver(work);
    const { evaluate, navigate } = browser;
    // Polls through navigations, when the page's context may be gone for a moment.
    const waitIn = (b) => async (expression, what, seconds = 60) => {
      for (let i = 0; i < seconds * 20; i++) {
        try { if (await b.evaluate(expression)) return; } catch (e) { /* navigating */ }
        await sleep(50);
      }
      // What the page says then: the answer line the wait was for, where there is one.
      const said = await b.evaluate(`(document.querySelector('#answer, #board-send output') || {}).textContent`).catch(() => undefined);
      throw new Error(`timed out waiting for ${what}${said ? ` (the page says "${said.trim()}")` : ""}`);
    };
    const waitFor = waitIn(browser);
    // Opens a board's own page and waits for it (not the page it leaves).
    const openBoard = async (at) => {
      await evaluate("window.qbLeft = true").catch(() => {});
      await navigate(`${at}/`);
      await waitFor("!window.qbLeft && document.readyState === 'complete' && !!document.getElementById('upload')", "the board's page");
    };
    // Opens the game's page and waits until its game runs and its sound worker is loaded (a page
    // left while the worker's script is on its way has Firefox report the fetch as failed).
    const started = "typeof Module !== 'undefined' && Module.calledRun === true && Module.qbSoundsMade() > 0";
    const openGame = async (b, url) => {
      await b.evaluate("window.qbLeft = true").catch(() => {});
      await b.navigate(url);
      await waitIn(b)(`!window.qbLeft && ${started}`, `the game at ${url}`, 120);
    };
    const keyOf = (name) => `localStorage.getItem("quillbrine-board-token:" + ${JSON.stringify(name.toLowerCase())})`;
    console.log(`board page test in ${browser.name}${other !== base ? ", two servers of one database" : ""}`);

    // 1. Today's board, empty and laid out for a phone and a desktop; the replay sent with the
    // form under a name: ranked, the key the board made shown once as the link that moves it.
    await openBoard(base);
    if (!(await evaluate("!!document.getElementById('empty')"))) throw new Error("a new board is not empty");
    const firstLink = await evaluate("document.querySelector('body a').textContent");
    if (firstLink !== "Play today's voyage") throw new Error(`the page's first link is "${firstLink}"`);
    await checkLayout(browser, "body *", "the empty board's page", "front-empty");
    const name = "Ann-1 .x_";
    await evaluate(`document.querySelector('#upload input[name=name]').value = ${JSON.stringify(name)}, true`);
    await browser.setFiles("#upload input[type=file]", [path.resolve(replayFile)]);
    await evaluate("document.getElementById('upload').requestSubmit(), true");
    await waitFor("/^On the board: 1st with \\d+ gold on /.test(document.getElementById('answer').textContent)", "the run ranked", 120);
    const token = await evaluate(keyOf(name));
    if (!/^[0-9a-f]{32}$/.test(token || "")) throw new Error(`no token kept: ${token}`);
    // The line to paste in a chat, with its Copy button, linking the run's own page.
    const share = await evaluate("(document.querySelector('#answer .share-line') || {}).textContent");
    if (!new RegExp(`^Quillbrine daily \\d{4}-\\d\\d-\\d\\d: \\d+ gold, 1st of 1 ${base}/runs/\\d+$`).test(share || ""))
      throw new Error(`the share line is "${share}"`);
    if (!(await evaluate("Array.from(document.querySelectorAll('#answer button')).some((b) => b.textContent === 'Copy')")))
      throw new Error("the share line has no Copy button");
    const shownLink = await evaluate("document.querySelector('#answer .link').getAttribute('href')");
    if (shownLink !== `${base}/play/#name=${encodeURIComponent(name)}&key=${token}`) throw new Error(`the key is shown as ${shownLink}`);
    // 2. The page after "See the board": one row, the name as text and marked as this browser's,
    // the time played in minutes and seconds, when Watch opens; the other server's page shows the same row.
    await evaluate("window.qbLeft = true, Array.from(document.querySelectorAll('#answer a')).find((a) => a.textContent === 'See the board').click(), true");
    // Today's runs are sealed until the day closes: in place of Watch, when it opens.
    const readRow = `(() => { const r = document.querySelector('#board tr[data-id]'), a = r.querySelector('a[href*="watch="]'), s = r.querySelector('.sealed');
      return { name: r.querySelector('.name').textContent, time: r.children[3].textContent, id: r.getAttribute('data-id'),
               watch: a ? a.getAttribute('href') : null, sealed: s ? s.textContent : "" }; })()`;
    await waitFor("!window.qbLeft && document.readyState === 'complete' && !!document.querySelector('#board tr[data-id]')", "the ranked row");
    const row = await evaluate(readRow);
    if (row.name !== name || !/^\d+:\d\d$/.test(row.time) || row.watch !== null ||
        !/^Watch opens \d{4}-\d\d-\d\d 00:00 UTC$/.test(row.sealed))
      throw new Error(`the row: ${JSON.stringify(row)}`);
    if (!(await evaluate("document.querySelector('#board tr[data-id]').className === 'mine'")))
      throw new Error("this browser's row is not marked");
    await checkLayout(browser, "body *", "the board's page with a row", "front");
    if (other !== base) {
      await openBoard(other);
      const there = await evaluate(`!!document.querySelector('#board tr[data-id]') && ${readRow}`);
      if (JSON.stringify(there) !== JSON.stringify(row))
        throw new Error(`the other server's row: ${JSON.stringify(there)}, not ${JSON.stringify(row)}`);
      console.log("ok: the run sent to one server is on the other's board");
    }
    // 3. Watching a run of a day still open: the game says when its replay opens, and plays on.
    await navigate(`${base}/play/?watch=${row.id}`);
    await waitFor(`/^run ${row.id}: This run's replay is sealed until its day closes, at /.test(document.getElementById('replay-line').textContent) && ${started}`,
                  "the sealed run's line", 120);
    // 4. The committed daily voyage played in the board's /play/ with keys, on its day and from
    // its seed and best score, as tests/web/daily_test.js plays it.
    if (verifier) {
      console.log("board page test: a played run not sent: the board has a stand-in verifier");
    } else {
      const { header, frames } = await playDaily(evaluate, navigate, waitFor, other);
      console.log(`ok: ${path.basename(DailyReplay)}'s buttons pressed as keys in the board's /play/: ${frames} frames`);
      await waitFor(`(document.getElementById('board-offer') || { getAttribute: () => "" }).getAttribute('aria-label') === "Send the day's best (${header.gold} gold)"`,
                    "the send offered after the game over");
      // A reload still offers it, and the board sheet opens from it.
      await openGame(browser, `${other}/play/`);
      await waitFor(`(document.getElementById('board-offer') || { getAttribute: () => "" }).getAttribute('aria-label') === "Send the day's best (${header.gold} gold)"`,
                    "the send offered after a reload");
      await evaluate("document.getElementById('board-offer').click(), true");
      const sheetOpen = "!!document.getElementById('board-sheet') && !document.getElementById('board-sheet').hidden";
      await waitFor(sheetOpen, "the board sheet, its script fetched when first opened");
      const offered = await evaluate("document.querySelector('#board-send .board-game').textContent");
      if (!offered.startsWith(`The day's best game, ${header.gold} gold on ${day}`))
        throw new Error(`the sheet offers "${offered}", the day's best has ${header.gold} gold`);
      const said = "document.querySelector('#board-send output').textContent";
      const sendAs = (who) => evaluate(`(() => { const name = document.querySelector('#board-send input');
                      name.value = ${JSON.stringify(who)}; name.focus();
                      document.querySelector('#board-send').requestSubmit(); return true; })()`);
      // A name held by another browser (this one forgets its key, as a fresh profile has none),
      // and a name the board would refuse: answered in plain words, nothing kept for either.
      await evaluate(`localStorage.removeItem("quillbrine-board-token:" + ${JSON.stringify(name.toLowerCase())}), true`);
      await sendAs(name.toUpperCase());
      await waitFor(`${said} === "This name is taken. If it is yours, open the link from your other device."`, "the held name's answer");
      await sendAs("Zoé");
      if (!/^A name may hold only letters/.test(await evaluate(said))) throw new Error(`"Zoé" is answered "${await evaluate(said)}"`);
      const keptKeys = await evaluate("Object.keys(localStorage).filter((k) => /token|pending/.test(k))");
      if (keptKeys.length) throw new Error(`kept for refused names: ${keptKeys.join(", ")}`);
      console.log("ok: a name held elsewhere and a name the board refuses: plain answers, no key kept");
      // Sent under a new name with Enter: ranked, the keys back to the game, the offer gone.
      const player = "Bo b_2.";
      await sendAs(player);
      await waitFor(`/^On the board: \\d+(st|nd|rd|th) with /.test(${said})`, "the played run ranked", 120);
      if (!(await evaluate(said)).includes(` with ${header.gold} gold on ${day}. The board of ${day}`))
        throw new Error(`the game's send says "${await evaluate(said)}", the play made ${header.gold} gold on ${day}`);
      const link = await evaluate("document.querySelector('#board-send output a').getAttribute('href')");
      if (link !== `${other}/days/${day}`) throw new Error(`the answer links to ${link}`);
      const gameShare = await evaluate("(document.querySelector('#board-send output .board-share-line') || {}).textContent");
      if (!new RegExp(`^Quillbrine daily ${day}: ${header.gold} gold, \\d+(st|nd|rd|th) of \\d+ ${other}/runs/\\d+$`).test(gameShare || ""))
        throw new Error(`the game's share line is "${gameShare}"`);
      if (await evaluate("document.activeElement === document.querySelector('#board-send input')"))
        throw new Error("after the send the keys still go to the name");
      if (await evaluate("!!document.getElementById('board-offer')")) throw new Error("the sent game is still offered");
      const kept = await evaluate(`[${keyOf(player)}, localStorage.getItem("quillbrine-board-name")]`);
      if (!/^[0-9a-f]{64}$/.test(kept[0] || "") || kept[1] !== player)
        throw new Error(`the game kept ${JSON.stringify(kept)} for ${player}`);
      // An answer lost on the way: sent again, the board names the stored run and its name.
      await evaluate(`document.querySelector('#board-send button').click(), true`);
      await waitFor(`${said}.startsWith(${JSON.stringify(`This game is on the board already, sent as ${player} (run `)})`,
                    "the same run named as sent before", 60);
      console.log(`ok: the day's best (${header.gold} gold) offered after a reload, sent under a new name, the keys back to the game; sent again, the board named the run`);
      // The name's link, its copy button and its QR code, in a sheet that scrolls.
      await evaluate("document.getElementById('board-close').click(), document.getElementById('board-name').click(), true");
      await waitFor(`${sheetOpen} && !!document.querySelector('.board-key-link')`, "the sheet with the name's link");
      const moveLink = await evaluate("document.querySelector('.board-key-link').textContent");
      if (moveLink !== `${other}/play/#name=${encodeURIComponent(player)}&key=${kept[0]}`) throw new Error(`the name's link is ${moveLink}`);
      await waitFor("document.querySelector('.board-qr').width > 100", "the link's QR code", 30);
      await checkLayout(browser, "#board-sheet *", "the board sheet", "sheet");
      await browser.viewport(360, 640);
      const scrolled = await evaluate(`(() => { const sheet = document.getElementById('board-sheet');
        sheet.scrollTop = sheet.scrollHeight; const r = document.getElementById('board-use').getBoundingClientRect();
        return sheet.scrollTop > 0 && r.bottom <= document.documentElement.clientHeight; })()`);
      if (!scrolled) throw new Error("the board sheet does not scroll to its last control at 360 x 640");
      // The link opened in a second profile: the name is held there, the key gone from the
      // address; a worse game sent there is answered with the name's best.
      const worse = worseGame(work);
      fs.mkdirSync(path.join(work, "second"));
      second = await driver(path.join(work, "second"));
      await openGame(second, moveLink);
      const there = await second.evaluate(`[location.hash, ${keyOf(player)}, document.getElementById('notice').textContent]`);
      if (there[0] !== "" || there[1] !== kept[0] || there[2] !== `This browser now sends as ${player}.`)
        throw new Error(`the moved name in a second profile: ${JSON.stringify(there)}`);
      await second.evaluate(`(() => { Module.qbFS.mkdirTree("/home/web_user/.Quillbrine/replays");
        Module.qbFS.writeFile("/home/web_user/.Quillbrine/replays/daily-${day}.qbr", new Uint8Array(${JSON.stringify([...worse])}));
        Module.qbSaved(); return true; })()`);
      await waitIn(second)("!!document.getElementById('board-offer')", "the worse game offered");
      await second.evaluate("document.getElementById('board-offer').click(), true");
      await waitIn(second)(sheetOpen, "the board sheet in the second profile");
      await second.evaluate("document.querySelector('#board-send').requestSubmit(), true");
      const worseSaid = new RegExp(`^Stored\\. Your best (today|of ${day}) stays ${header.gold} gold, \\d+(st|nd|rd|th)\\.`);
      await waitIn(second)(`${worseSaid}.test(document.querySelector('#board-send output').textContent)`, "the worse game's answer", 120);
      if (second.problems.length) throw new Error(second.problems.join("\n"));
      await second.close();
      second = null;
      console.log("ok: the name's link moved it to a second profile, where a worse game is answered with the name's best");
      // 5. The board lists the player as text (linking the player's page) with the played gold,
      // marked as this browser's;
      // Watch opens once the day closes.
      await openBoard(other);  // where the game was played and its name kept (an origin of its own)
      const play = await evaluate("Array.from(document.querySelectorAll('a')).find((a) => a.textContent === \"Play today's voyage\").getAttribute('href')");
      if (play !== "/play/?daily") throw new Error(`"Play today's voyage" links to ${play}`);
      const rows = await evaluate(`Array.from(document.querySelectorAll('#board tr[data-id]')).map((r) =>
        ({ name: r.querySelector('.name').textContent, elements: r.querySelector('.name').children.length, mine: r.className,
           page: r.querySelector('.name a') ? r.querySelector('.name a').getAttribute('href') : null,
           gold: r.children[2].textContent, watch: r.querySelector('a[href*="watch="]') ? r.querySelector('a[href*="watch="]').getAttribute('href') : null,
           sealed: r.querySelector('.sealed') ? r.querySelector('.sealed').textContent : "" }))`);
      const mine = rows.find((r) => r.name === player);
      // The name is text inside one link, to the player's page.
      if (!mine || mine.elements !== 1 || mine.page !== `/players/${encodeURIComponent(player)}` || mine.mine !== "mine" || mine.gold !== String(header.gold) || mine.watch !== null || !/^Watch opens /.test(mine.sealed))
        throw new Error(`the board's rows: ${JSON.stringify(rows)}`);
      console.log(`ok: the board lists ${player} as text with ${header.gold} gold; Watch opens when the day closes`);
    }
    // 6. A run the board does not have: one line, and the player's game.
    await navigate(`${base}/play/?watch=999999`);
    await waitFor(`/run 999999: /.test(document.getElementById('replay-line').textContent) && ${started}`, "the missing run's line");
    // 7. The day closed: a server of the same database dated after it plays the run's watch,
    // named, with ?watch=ID kept in the address.
    let closedBase;
    ({ child: closed, base: closedBase } = await startBoard(work, database, closedDay));
    await evaluate("window.qbLeft = true");
    await navigate(`${closedBase}/play/?watch=${row.id}`);
    const watched = `watching ${name}'s voyage of ${day}, `;
    await waitFor(`!window.qbLeft && document.getElementById('replay-line').textContent.startsWith(${JSON.stringify(watched)}) &&
                   location.search === "?watch=${row.id}" && ${started}`, "the run's watch once its day closed", 120)
      .catch(async (error) => {
        const seen = await evaluate("[location.href, document.getElementById('replay-line').textContent]").catch(() => []);
        throw new Error(`${error.message} (at ${seen[0]} the line says "${seen[1]}")`);
      });
    console.log(`ok: once its day closed, the run's watch plays: "${await evaluate("document.getElementById('replay-line').textContent")}"`);
    // 8. The page on another site (127.0.0.2), served by a plain server under /play/: no board
    // there, and it says where the scores go; a board elsewhere that does not allow that site
    // is named as not answering; one that allows it (--allow-origin, a server of the same
    // database) is linked and takes a game.
    const plain = await staticPage(distDir);
    servers.push(plain.server);
    let lateBase;
    ({ child: portal, base: lateBase } = await startBoard(work, database, day, ["--allow-origin", plain.base]));
    const line = "document.getElementById('board-line').textContent";
    await openGame(browser, `${plain.base}/play/`);
    await waitFor(`/^Scores stay in this browser \\(no daily board here\\); keep a game by downloading its replay\\.$/.test(${line})`, "the line of a page with no board");
    await openGame(browser, `${plain.base}/play/?board=${encodeURIComponent(base + "/")}`);
    await waitFor(`${line} === ${JSON.stringify(`The daily board at ${base.replace(/^http:\/\//, "")} does not answer this page, so scores stay in this browser; keep a game by downloading its replay.`)}`,
                  "the line of a page whose board does not allow its site");
    await openGame(browser, `${plain.base}/play/?board=${encodeURIComponent(lateBase + "/")}`);
    await waitFor(`(document.getElementById('board-link') || {}).href === ${JSON.stringify(lateBase + "/")}`, "the board elsewhere linked");
    if (!verifier) {
      // A game of the board's yesterday, kept in this site's storage, sent from here.
      const portalGame = worseGame(work, "12");
      await evaluate(`(() => { Module.qbFS.mkdirTree("/home/web_user/.Quillbrine/replays");
        Module.qbFS.writeFile("/home/web_user/.Quillbrine/replays/daily-${day}.qbr", new Uint8Array(${JSON.stringify([...portalGame])}));
        Module.qbSaved(); return true; })()`);
      await waitFor("!!document.getElementById('board-offer')", "the game offered on the other site");
      await evaluate("document.getElementById('board-offer').click(), true");
      await waitFor("!!document.getElementById('board-sheet') && !document.getElementById('board-sheet').hidden", "the sheet on the other site");
      await evaluate(`(() => { const name = document.querySelector('#board-send input'); name.value = "Portal 1";
                      document.querySelector('#board-send').requestSubmit(); return true; })()`);
      await waitFor(`/^On the board: \\d+(st|nd|rd|th) with \\d+ gold on ${day}\\./.test(document.querySelector('#board-send output').textContent)`,
                    "the game sent from the other site ranked", 120);
      if (!/^[0-9a-f]{64}$/.test(await evaluate(keyOf("Portal 1")) || "")) throw new Error("no key kept for the name sent from the other site");
    }
    console.log(`ok: on another site the page says where scores go, names a board that does not allow it, and ${verifier ? "links" : "sends to"} a board that does (--allow-origin)`);
    if (browser.problems.length) throw new Error(browser.problems.join("\n"));
    console.log(`board page test: passed in ${browser.name} (a file sent, ranked, shown as text, sealed until its day closes${verifier ? "" : "; a daily voyage played with keys, offered after a reload, sent from the game, ranked, moved to a second profile"}; pages laid out for a phone and a desktop; the page at another origin)`);
  } finally {
    if (second) await second.close();
    if (browser) await browser.close();
    for (const server of servers) server.close();
    for (const child of [portal, closed, board]) {
      if (!child) continue;
      child.kill("SIGTERM");
      await new Promise((r) => (child.exitCode !== null ? r() : child.once("exit", r)));
    }
    fs.rmSync(work, { recursive: true, force: true, maxRetries: 20, retryDelay: 250 });
  }
}

main().catch((error) => {
  console.error(`board page test: FAILED: ${error.message}`);
  process.exit(1);
});
