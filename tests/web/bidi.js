// bidi.js: headless Firefox (Debian's firefox-esr) driven over WebDriver BiDi, JSON over a
// WebSocket with Node's own client, so no packages are needed. launchFirefox(profile) resolves
// with { child, send(method, params), on(listener), context, version, evaluate(context,
// expression), close() } on a new session; context is the first tab's browsing context.
"use strict";
const fs = require("fs");
const path = require("path");
const { spawn } = require("child_process");

// Starts Firefox on a fresh profile; resolves with the BiDi WebSocket address it prints.
function start(profile) {
  const firefox = process.env.FIREFOX || "/usr/bin/firefox-esr";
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

async function launchFirefox(profile) {
  const { child, url } = await start(profile);
  let bidi = null;
  // Ends the session and waits for Firefox to let go of its profile before the caller removes it.
  const close = async () => {
    if (bidi) await Promise.race([bidi.send("browser.close", {}).catch(() => {}), new Promise((r) => setTimeout(r, 5000))]);
    await Promise.race([new Promise((r) => (child.exitCode !== null ? r() : child.once("exit", r))),
                        new Promise((r) => setTimeout(r, 10000))]);
    if (child.exitCode === null) child.kill();
  };
  try {
    bidi = await connect(`${url}/session`);
    const { capabilities } = await bidi.send("session.new", { capabilities: {} });
    const { contexts } = await bidi.send("browsingContext.getTree", {});
    // The page's answer crosses as JSON text, so any value comes back whole.
    const evaluate = async (context, expression) => {
      const r = await bidi.send("script.evaluate", { expression: `(async () => JSON.stringify(await (${expression})))()`,
        target: { context }, awaitPromise: true, resultOwnership: "none" });
      if (r.type !== "success") throw new Error(`${expression.slice(0, 80)}: ${r.exceptionDetails.text}`);
      return r.result.type === "string" ? JSON.parse(r.result.value) : undefined;
    };
    return { child, send: bidi.send, on: bidi.on, context: contexts[0].context,
             version: `${capabilities.browserName} ${capabilities.browserVersion}`, evaluate, close };
  } catch (error) {
    await close();
    throw error;
  }
}

module.exports = { launchFirefox };
