// webkit_test.js: the page in WebKit, the engine of Safari and of every browser on an iPhone:
// Debian's WebKitWebDriver starts its MiniBrowser with --automation (under Xvfb, see
// scripts/test-web.sh) and is driven over classic WebDriver, plain JSON over HTTP, with no
// packages; the walk itself is engine_walk.js.
//
// usage: node webkit_test.js DIST_DIR INPUT_FILE REFERENCE_DIR DESKTOP_SOUND_DIR
"use strict";
const fs = require("fs");
const net = require("net");
const { spawn } = require("child_process");
const { readPng, scaleDown } = require("./png.js");
const { walk, WebDriverKeys } = require("./engine_walk.js");
const H = require("./harness.js");

const [distDir, inputFile, referenceDir, soundDir] = process.argv.slice(2);
const driverProgram = process.env.WEBKIT_WEBDRIVER || "/usr/bin/WebKitWebDriver";
const miniBrowser = process.env.MINIBROWSER ||
  ["4.1", "4.0", "6.0"].map((v) => `/usr/lib/x86_64-linux-gnu/webkit2gtk-${v}/MiniBrowser`).find((f) => fs.existsSync(f)) ||
  "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser";

// WebDriver offers no console log in WebKit: the page notes its own errors from its first
// script on, and counts the key events it sees (the server puts this first into the page).
const ConsoleHook = `window.qbConsole = [];
  (function () {
    var error = console.error.bind(console);
    console.error = function () { window.qbConsole.push("console.error: " + Array.from(arguments).join(" ")); error.apply(null, arguments); };
    window.addEventListener("error", function (e) { window.qbConsole.push("error: " + e.message + " " + (e.filename || "")); });
    window.addEventListener("unhandledrejection", function (e) { window.qbConsole.push("unhandled rejection: " + e.reason); });
  })();
  window.qbKeyEvents = 0;
  window.addEventListener("keydown", function () { window.qbKeyEvents++; }, true);
  window.addEventListener("keyup", function () { window.qbKeyEvents++; }, true);`;

const freePort = () => new Promise((resolve) => {
  const server = net.createServer().listen(0, "127.0.0.1", () => {
    const { port } = server.address();
    server.close(() => resolve(port));
  });
});

async function main() {
  const port = await freePort();
  const child = spawn(driverProgram, [`--port=${port}`, "--host=127.0.0.1"], { stdio: ["ignore", "pipe", "pipe"] });
  let output = "";
  child.stdout.on("data", (d) => { output = (output + d).slice(-4000); });
  child.stderr.on("data", (d) => { output = (output + d).slice(-4000); });
  const base = `http://127.0.0.1:${port}`;
  const call = async (method, address, body) => {
    const response = await fetch(base + address, { method, headers: { "Content-Type": "application/json" },
      body: body === undefined ? undefined : JSON.stringify(body) });
    const answer = await response.json();
    if (!response.ok) throw new Error(`${method} ${address}: ${answer.value?.error}: ${answer.value?.message}`);
    return answer.value;
  };
  let session = null;
  try {
    for (let i = 0; ; i++) {
      try { await call("GET", "/status"); break; } catch (error) {
        if (i > 100) throw new Error(`WebKitWebDriver did not start:\n${output}`);
        await new Promise((r) => setTimeout(r, 100));
      }
    }
    const created = await call("POST", "/session", { capabilities: { alwaysMatch: {
      "webkitgtk:browserOptions": { binary: miniBrowser, args: ["--automation"] } } } });
    session = `/session/${created.sessionId}`;
    console.log(`${created.capabilities.browserName} ${created.capabilities.browserVersion}, under Xvfb, over classic WebDriver`);
    await call("POST", `${session}/window/rect`, { width: 800, height: 600 }).catch(() => {});
    const evaluate = async (expression) => {
      const text = await call("POST", `${session}/execute/async`, { args: [], script: `const done = arguments[arguments.length - 1];
        Promise.resolve().then(() => (${expression})).then((v) => done(JSON.stringify({ v })), (e) => done(JSON.stringify({ e: String(e) })));` });
      const result = JSON.parse(text);
      if ("e" in result) throw new Error(`${expression.slice(0, 80)}: ${result.e}`);
      return result.v;
    };
    const driver = {
      name: "WebKit",
      headScript: ConsoleHook,
      navigate: (address) => call("POST", `${session}/url`, { url: address }),
      evaluate,
      // WebKit may answer the action before the page has seen the key: wait for the page, so
      // the key lands before the next frame runs.
      key: async (name, down) => {
        const seen = await evaluate("window.qbKeyEvents");
        await call("POST", `${session}/actions`, { actions: [{ type: "key", id: "keyboard",
          actions: [{ type: down ? "keyDown" : "keyUp", value: WebDriverKeys[name] }] }] });
        await H.waitUntil(async () => (await evaluate("window.qbKeyEvents")) > seen, `the page to see ${name}`, 10);
      },
      // The page's screenshot cut to the canvas (an element screenshot of MiniBrowser comes
      // out shifted by its toolbar).
      shot: async () => {
        // The screenshot is of what WebKit last put on screen: let the canvas's latest
        // picture get there first.
        await evaluate("new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(r, 50))))");
        const [x, y, width, height, ratio] = await evaluate(
          "(() => { const r = Module.canvas.getBoundingClientRect(); return [r.x, r.y, r.width, r.height, devicePixelRatio]; })()");
        const page = readPng(Buffer.from(await call("GET", `${session}/screenshot`), "base64"));
        const canvas = { width: Math.round(width * ratio), height: Math.round(height * ratio) };
        canvas.rgb = Buffer.alloc(canvas.width * canvas.height * 3);
        for (let row = 0; row < canvas.height; row++) {
          const from = 3 * ((Math.round(y * ratio) + row) * page.width + Math.round(x * ratio));
          page.rgb.copy(canvas.rgb, 3 * row * canvas.width, from, from + 3 * canvas.width);
        }
        return scaleDown(canvas, 160, 120);
      },
      problems: () => evaluate("window.qbConsole || ['the console hook is missing']"),
    };
    await walk(driver, distDir, inputFile, referenceDir, soundDir);
  } finally {
    if (session) await call("DELETE", session).catch(() => {});
    child.kill();
  }
}

main().then(() => console.log("WebKit test passed"), (error) => {
  console.error(`WebKit test FAILED: ${error.message}`);
  process.exit(1);
});
