// firefox_test.js: the page in headless Firefox (Debian's firefox-esr), driven over WebDriver
// BiDi (JSON over a WebSocket, Node's own client), with no packages; the walk itself is
// engine_walk.js.
//
// usage: node [--experimental-websocket] firefox_test.js DIST_DIR INPUT_FILE REFERENCE_DIR DESKTOP_SOUND_DIR
"use strict";
const fs = require("fs");
const os = require("os");
const path = require("path");
const { spawn } = require("child_process");
const { readPng, scaleDown } = require("./png.js");
const { walk, WebDriverKeys } = require("./engine_walk.js");

const [distDir, inputFile, referenceDir, soundDir] = process.argv.slice(2);
const firefox = process.env.FIREFOX || "/usr/bin/firefox-esr";

// Starts Firefox on a fresh profile; resolves with the BiDi WebSocket address it prints.
function launch(profile) {
  // Nothing of Firefox's own reaches the network; the page runs as a visitor's would.
  fs.writeFileSync(path.join(profile, "user.js"), [
    'user_pref("browser.shell.checkDefaultBrowser", false);',
    'user_pref("datareporting.policy.dataSubmissionEnabled", false);',
    'user_pref("media.autoplay.default", 1);',
  ].join("\n") + "\n");
  const child = spawn(firefox, ["--headless", "--no-remote", "--profile", profile, "--remote-debugging-port=0",
    "--window-size=800,600", "about:blank"], { stdio: ["ignore", "pipe", "pipe"] });
  let output = "";
  return new Promise((resolve, reject) => {
    const look = (data) => {
      output = (output + data).slice(-8000);
      const found = /WebDriver BiDi listening on (ws:\/\/\S+)/.exec(output);
      if (found) resolve({ child, url: found[1] });
    };
    child.stdout.on("data", look);
    child.stderr.on("data", look);
    child.on("exit", (code) => reject(new Error(`Firefox exited (${code}) before BiDi was up:\n${output}`)));
    setTimeout(() => reject(new Error(`Firefox did not start BiDi:\n${output}`)), 60000);
  });
}

function connect(url) {
  const socket = new WebSocket(url);
  const pending = new Map(), listeners = [];
  let nextId = 1;
  socket.onmessage = (event) => {
    const message = JSON.parse(event.data);
    const waiting = message.id !== undefined && pending.get(message.id);
    if (waiting) {
      pending.delete(message.id);
      if (message.type === "error") waiting.reject(new Error(`${message.error}: ${message.message}`));
      else waiting.resolve(message.result);
    } else if (message.type === "event") {
      for (const listener of listeners) listener(message);
    }
  };
  const send = (method, params = {}) => new Promise((resolve, reject) => {
    const id = nextId++;
    pending.set(id, { resolve, reject });
    socket.send(JSON.stringify({ id, method, params }));
    setTimeout(() => { if (pending.delete(id)) reject(new Error(`${method}: no answer`)); }, 60000);
  });
  return new Promise((resolve, reject) => {
    socket.onopen = () => resolve({ socket, send, on: (f) => listeners.push(f) });
    socket.onerror = () => reject(new Error(`cannot connect to ${url}`));
  });
}

async function main() {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), "qb-firefox-"));
  const { child, url } = await launch(profile);
  let bidi = null;
  try {
    bidi = await connect(`${url}/session`);
    const { capabilities } = await bidi.send("session.new", { capabilities: {} });
    console.log(`${capabilities.browserName} ${capabilities.browserVersion}, headless, over WebDriver BiDi`);
    const { contexts } = await bidi.send("browsingContext.getTree", {});
    const context = contexts[0].context;
    const problems = [];
    await bidi.send("session.subscribe", { events: ["log.entryAdded"] });
    bidi.on((m) => {
      const e = m.params;
      if (m.method === "log.entryAdded" && (e.level === "error" || e.type === "javascript"))
        problems.push(`${e.type} ${e.level}: ${e.text}`);
    });
    const evaluate = async (expression) => {
      const r = await bidi.send("script.evaluate", { expression: `(async () => JSON.stringify(await (${expression})))()`,
        target: { context }, awaitPromise: true, resultOwnership: "none" });
      if (r.type !== "success") throw new Error(`${expression.slice(0, 80)}: ${r.exceptionDetails.text}`);
      return r.result.type === "string" ? JSON.parse(r.result.value) : undefined;
    };
    const driver = {
      name: "Firefox",
      headScript: "",
      navigate: (address) => bidi.send("browsingContext.navigate", { context, url: address, wait: "complete" }),
      evaluate,
      key: (name, down) => bidi.send("input.performActions", { context, actions: [{ type: "key", id: "keyboard",
        actions: [{ type: down ? "keyDown" : "keyUp", value: WebDriverKeys[name] }] }] }),
      shot: async () => {
        const r = await evaluate("(() => { const r = Module.canvas.getBoundingClientRect(); return [r.x, r.y, r.width, r.height]; })()");
        const { data } = await bidi.send("browsingContext.captureScreenshot", { context,
          clip: { type: "box", x: r[0], y: r[1], width: r[2], height: r[3] } });
        return scaleDown(readPng(Buffer.from(data, "base64")), 160, 120);
      },
      problems: async () => problems,
    };
    await walk(driver, distDir, inputFile, referenceDir, soundDir);

    // Tabs, copies side by side, other pages, a new build, no storage, frames
    // (storage_test.js), each tab a browsing context of its own.
    const inContext = async (target, expression) => {
      const r = await bidi.send("script.evaluate", { expression: `(async () => JSON.stringify(await (${expression})))()`,
        target: { context: target }, awaitPromise: true, resultOwnership: "none" });
      if (r.type !== "success") throw new Error(`${expression.slice(0, 80)}: ${r.exceptionDetails.text}`);
      return r.result.type === "string" ? JSON.parse(r.result.value) : undefined;
    };
    const tabs = {
      name: "Firefox",
      open: async (address) => {
        const { context: tab } = await bidi.send("browsingContext.create", { type: "tab" });
        await tabs.navigate(tab, address);
        return tab;
      },
      navigate: (tab, address) => bidi.send("browsingContext.navigate", { context: tab, url: address, wait: "complete" }),
      evaluate: inContext,
      frameEvaluate: async (tab, expression) => {
        const { contexts: tree } = await bidi.send("browsingContext.getTree", { root: tab });
        const frame = tree[0].children && tree[0].children[0];
        if (!frame) throw new Error("no frame yet");
        return inContext(frame.context, expression);
      },
      close: (tab) => bidi.send("browsingContext.close", { context: tab }),
    };
    await require("./storage_test.js").run(tabs, distDir);
  } finally {
    if (bidi) {
      await Promise.race([bidi.send("browser.close", {}).catch(() => {}), new Promise((r) => setTimeout(r, 5000))]);
    }
    await Promise.race([new Promise((r) => (child.exitCode !== null ? r() : child.once("exit", r))),
                        new Promise((r) => setTimeout(r, 10000))]);
    if (child.exitCode === null) child.kill();
    fs.rmSync(profile, { recursive: true, force: true, maxRetries: 20, retryDelay: 250 });
  }
}

main().then(() => console.log("Firefox test passed"), (error) => {
  console.error(`Firefox test FAILED: ${error.message}`);
  process.exit(1);
});
