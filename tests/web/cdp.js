// cdp.js: headless Chromium driven over the DevTools protocol through a pipe (fd 3: to
// Chromium, fd 4: from it), so no packages are needed. launchChromium(profile, extraArgs)
// returns { child, send(method, params, sessionId), on(listener), close() }.
"use strict";
const { spawn } = require("child_process");

function launchChromium(profile, extraArgs = []) {
  const chromium = process.env.CHROMIUM || "/usr/bin/chromium";
  const args = ["--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
    "--disable-background-networking", "--disable-component-update", "--disable-sync",
    "--disable-extensions", "--no-proxy-server", "--mute-audio", "--force-device-scale-factor=1",
    "--autoplay-policy=user-gesture-required", `--user-data-dir=${profile}`,
    "--remote-debugging-pipe", ...extraArgs, "about:blank"];
  const child = spawn(chromium, args, { stdio: ["ignore", "ignore", "pipe", "pipe", "pipe"] });
  let stderr = "";
  child.stderr.on("data", (d) => { stderr = (stderr + d).slice(-4000); });
  const pending = new Map(), listeners = [];
  let nextId = 1, buffer = "";
  child.stdio[4].on("data", (data) => {
    buffer += data.toString("utf8");
    for (let end; (end = buffer.indexOf("\0")) >= 0;) {
      const message = JSON.parse(buffer.slice(0, end));
      buffer = buffer.slice(end + 1);
      const waiting = message.id && pending.get(message.id);
      if (waiting) {
        pending.delete(message.id);
        if (message.error) waiting.reject(new Error(JSON.stringify(message.error)));
        else waiting.resolve(message.result);
      } else if (message.method) {
        for (const listener of listeners) listener(message);
      }
    }
  });
  const send = (method, params = {}, sessionId) => new Promise((resolve, reject) => {
    const id = nextId++;
    child.stdio[3].write(JSON.stringify(sessionId ? { id, method, params, sessionId } : { id, method, params }) + "\0");
    pending.set(id, { resolve, reject });
    setTimeout(() => {
      if (pending.delete(id)) reject(new Error(`${method}: no answer\n${stderr}`));
    }, 60000);
  });
  // A clean close lets Chromium finish with its profile before the caller removes it.
  const close = async () => {
    const exited = new Promise((resolve) => (child.exitCode !== null ? resolve() : child.once("exit", resolve)));
    const timeout = (ms) => new Promise((r) => setTimeout(r, ms));
    await Promise.race([send("Browser.close").catch(() => {}), timeout(5000)]);
    await Promise.race([exited, timeout(10000)]);
    if (child.exitCode === null) child.kill();
  };
  return { child, send, on: (f) => listeners.push(f), close };
}

module.exports = { launchChromium };
