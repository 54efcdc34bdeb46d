// firefox_test.js: the page in headless Firefox (Debian's firefox-esr), driven over WebDriver
// BiDi (bidi.js); the walk itself is engine_walk.js, then the saves, copies and hosts of
// storage_test.js.
//
// usage: node [--experimental-websocket] firefox_test.js DIST_DIR INPUT_FILE REFERENCE_DIR DESKTOP_SOUND_DIR
//        node [--experimental-websocket] firefox_test.js DIST_DIR store-faults   (store_faults_test.js alone)
"use strict";
const fs = require("fs");
const os = require("os");
const path = require("path");
const { readPng, scaleDown } = require("./png.js");
const { walk, WebDriverKeys } = require("./engine_walk.js");
const { launchFirefox } = require("./bidi.js");

const [distDir, inputFile, referenceDir, soundDir] = process.argv.slice(2);

async function main() {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), "qb-firefox-"));
  const bidi = await launchFirefox(profile);
  try {
    console.log(`${bidi.version}, headless, over WebDriver BiDi`);
    const context = bidi.context;
    const problems = [];
    await bidi.send("session.subscribe", { events: ["log.entryAdded"] });
    bidi.on((m) => {
      const e = m.params;
      if (m.method === "log.entryAdded" && (e.level === "error" || e.type === "javascript"))
        problems.push(`${e.type} ${e.level}: ${e.text}`);
    });
    const evaluate = (expression) => bidi.evaluate(context, expression);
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
    const onlyStoreFaults = inputFile === "store-faults";
    if (!onlyStoreFaults) await walk(driver, distDir, inputFile, referenceDir, soundDir);

    // Tabs, copies side by side, other pages, a new build, no storage, frames
    // (storage_test.js), each tab a browsing context of its own.
    const inContext = bidi.evaluate;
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
    if (onlyStoreFaults) await require("./store_faults_test.js").run(tabs, distDir);
    else await require("./storage_test.js").run(tabs, distDir);
  } finally {
    await bidi.close();
    fs.rmSync(profile, { recursive: true, force: true, maxRetries: 20, retryDelay: 250 });
  }
}

main().then(() => console.log("Firefox test passed"), (error) => {
  console.error(`Firefox test FAILED: ${error.message}`);
  process.exit(1);
});
