// touch_test.js: the page as a phone, a gamepad and the usual web keys play it, run by
// browser_test.js in its Chromium. Each walks tests/web/touch-walk.txt from the first credits
// page to the sea chart (A through the credits, Play, steering with a slide from the right arm
// to the down-right diagonal held through both broadsides, Start) and must show the desktop
// runner's frames of the same moments (REFERENCE_DIR/touch/). Also: no control over the
// picture in portrait and landscape, the rumble reaching navigator.vibrate, the fullscreen key,
// and a hidden tab running no frames with its sound suspended.
"use strict";
const fs = require("fs");
const path = require("path");

const Walk = path.join(__dirname, "touch-walk.txt");
const moments = [
  { frame: 4, what: "first credits page" },
  { frame: 30, what: "title menu" },
  { frame: 1190, what: "the sea" },
  { frame: 1450, what: "steering down-right after the slide from the right arm" },
  { frame: 1550, what: "steering on after both broadsides" },
  { frame: 1630, what: "the sea chart" },
];
const LastFrame = 1630;
const RotateAfter = 1190;   // the phone turns to landscape here, with no finger down
const Phone = { width: 390, height: 844, deviceScaleFactor: 2, mobile: true };

async function run(t) {
  const { send, evaluate, waitFor, play, base, Seed } = t;
  const stepped = `${base}?seed=${Seed}&step`;
  const open = async (url) => {
    await send("Page.navigate", { url });
    await waitFor("typeof Module !== 'undefined' && Module.calledRun === true", "the game to start");
  };
  const walk = (label, press, chosen = moments) =>
    play(`touch`, chosen, LastFrame, Walk, press).then(() => console.log(`ok: ${label} walk equals the desktop's frames`));
  const rectOf = (label) => evaluate(`(() => { const r = document.querySelector('[aria-label="${label}"]')` +
    `.getBoundingClientRect(); return { x: r.x + r.width / 2, y: r.y + r.height / 2, size: r.width }; })()`);

  // ---- a phone: touches only ----
  const turn = (landscape) => send("Emulation.setDeviceMetricsOverride", landscape
    ? { ...Phone, width: Phone.height, height: Phone.width, screenOrientation: { type: "landscapePrimary", angle: 90 } }
    : { ...Phone, screenOrientation: { type: "portraitPrimary", angle: 0 } });
  await turn(false);
  await send("Emulation.setTouchEmulationEnabled", { enabled: true, maxTouchPoints: 5 });
  const vibrations = await send("Page.addScriptToEvaluateOnNewDocument", { source:
    "window.qbTestVibrations = []; navigator.vibrate = (ms) => { window.qbTestVibrations.push(ms); return true; };" });
  await open(stepped);
  await checkLayout(evaluate, "portrait", 2);

  // One finger per control: the d-pad's at the held direction, 35 % of its width out from the
  // centre; a change of direction slides that finger there in small steps without lifting.
  const Finger = { dpad: 1, A: 2, B: 3, Start: 4 };
  let fingers = new Map();   // id -> { x, y }
  let turned = false;
  const points = () => [...fingers].map(([id, p]) => ({ id, x: p.x, y: p.y, radiusX: 5, radiusY: 5, force: 1 }));
  // touchStart and touchMove name every finger down; touchEnd names the fingers it lifts.
  const touch = (type) => send("Input.dispatchTouchEvent", { type, touchPoints: points() });
  const lift = (id) => send("Input.dispatchTouchEvent", { type: "touchEnd",
    touchPoints: [{ id, x: fingers.get(id).x, y: fingers.get(id).y }] });
  const pressTouches = async (want, held, frame) => {
    if (!turned && frame > RotateAfter) {
      if (fingers.size) throw new Error("the walk turns the phone with a finger down");
      if (process.env.QB_WEB_PHONE_SHOTS) await screenshot(send, path.join(process.env.QB_WEB_PHONE_SHOTS, "phone-portrait.png"));
      await turn(true);
      await waitFor("innerWidth > innerHeight && Module.canvas.getBoundingClientRect().width === 480", "the landscape layout");
      await checkLayout(evaluate, "landscape", 3);
      turned = true;
    }
    const next = new Map();
    const dx = (want.has("Right") ? 1 : 0) - (want.has("Left") ? 1 : 0);
    const dy = (want.has("Down") ? 1 : 0) - (want.has("Up") ? 1 : 0);
    if (dx || dy) {
      const pad = await rectOf("D-pad"), r = 0.35 * pad.size / Math.hypot(dx, dy);
      next.set(Finger.dpad, { x: pad.x + dx * r, y: pad.y + dy * r });
    }
    for (const name of ["A", "B", "Start"]) {
      if (want.has(name)) { const c = await rectOf(name); next.set(Finger[name], { x: c.x, y: c.y }); }
    }
    for (const id of [...fingers.keys()]) {
      if (!next.has(id)) { await lift(id); fingers.delete(id); }
    }
    for (const [id, to] of next) {
      const from = fingers.get(id);
      if (!from || (from.x === to.x && from.y === to.y)) continue;
      for (let step = 1; step <= 4; step++) {
        fingers.set(id, { x: from.x + (to.x - from.x) * step / 4, y: from.y + (to.y - from.y) * step / 4 });
        await touch("touchMove");
      }
    }
    for (const [id, to] of next) {
      if (!fingers.has(id)) { fingers.set(id, to); await touch("touchStart"); }
    }
    if (frame === 1451 && process.env.QB_WEB_PHONE_SHOTS)
      await screenshot(send, path.join(process.env.QB_WEB_PHONE_SHOTS, "phone-landscape.png"));
  };
  await walk("touch", pressTouches);
  // Firing asks for six frames of rumble: the motor runs five, 125 ms.
  const buzzed = await evaluate("window.qbTestVibrations");
  if (!buzzed.includes(125) || buzzed.some((ms) => ms % 25 !== 0))
    throw new Error(`navigator.vibrate was asked for ${JSON.stringify(buzzed)}, not 125 ms for a broadside`);
  console.log(`ok: the rumble reaches navigator.vibrate (${buzzed.join(", ")} ms)`);
  await send("Page.removeScriptToEvaluateOnNewDocument", vibrations);

  // Other screens: a small phone, a large one, a tablet, each way up, and the largest whole
  // multiple that leaves the controls room (the small phone's landscape needs them shrunk).
  for (const [w, h, scale] of [[320, 568, 2], [568, 320, 2], [412, 915, 2], [915, 412, 3],
                               [768, 1024, 4], [1024, 768, 4]]) {
    await send("Emulation.setDeviceMetricsOverride", { ...Phone, width: w, height: h });
    // innerWidth, not the page's own measure: a page wider than the screen would zoom out.
    await waitFor(`innerWidth === ${w}`, `a ${w} x ${h} screen`);
    await evaluate("new Promise((resolve) => requestAnimationFrame(() => resolve(true)))");
    await checkLayout(evaluate, w > h ? "landscape" : "portrait", scale);
  }

  // Controls hidden on a screen without touch appear with the first touch.
  await send("Emulation.setTouchEmulationEnabled", { enabled: false });
  await send("Emulation.clearDeviceMetricsOverride");
  await open(stepped);
  if (await evaluate("!document.querySelector('[aria-label=\"A\"]').hidden"))
    throw new Error("touch controls shown on a page with no touch yet");
  await send("Emulation.setTouchEmulationEnabled", { enabled: true, maxTouchPoints: 5 });
  fingers = new Map([[9, { x: 5, y: 5 }]]);
  await touch("touchStart");
  await lift(9);
  fingers = new Map();
  if (await evaluate("document.querySelector('[aria-label=\"A\"]').hidden || document.getElementById('keys').textContent !== 'touch the buttons'"))
    throw new Error("the first touch did not bring up the touch controls and their legend");
  await checkLayout(evaluate, "desktop window after a touch", 3);
  console.log("ok: the touch controls appear with the first touch");
  await send("Emulation.setTouchEmulationEnabled", { enabled: false });

  // ---- a gamepad, plugged in at the first press, stubbed before the page loads ----
  const stub = await send("Page.addScriptToEvaluateOnNewDocument", { source: `(() => {
    const pad = { id: "scripted pad", index: 1, connected: true, mapping: "standard", timestamp: 0,
                  axes: [0, 0, 0, 0], buttons: [] };
    for (let i = 0; i < 17; i++) pad.buttons.push({ pressed: false, touched: false, value: 0 });
    window.qbTestPad = { plugged: false, pad };
    Object.defineProperty(navigator, "getGamepads", { configurable: true,
      value: () => window.qbTestPad.plugged ? [null, pad, null, null] : [null, null, null, null] });
  })();` });
  await open(stepped);
  const PadButton = { A: 0, B: 1, Start: 9, Up: 12, Down: 13, Left: 14, Right: 15 };
  const pressPad = async (want, held, frame) => {
    const buttons = Array(17).fill(false);
    let axes = [0, 0];
    const diagonal = (want.has("Up") || want.has("Down")) && (want.has("Left") || want.has("Right"));
    for (const name of want) {
      // A diagonal comes from the left stick, an arm from the d-pad.
      if (diagonal && PadButton[name] >= 12) continue;
      buttons[PadButton[name]] = true;
    }
    if (diagonal) {
      axes = [(want.has("Right") ? 0.72 : 0) - (want.has("Left") ? 0.72 : 0),
              (want.has("Down") ? 0.7 : 0) - (want.has("Up") ? 0.7 : 0)];
    } else if (frame > RotateAfter && frame < 1200) {
      axes = [0.3, -0.25];   // a stick at rest a little off centre steers nothing
    }
    await evaluate(`(() => { const p = window.qbTestPad; p.plugged = p.plugged || ${want.size > 0};
      p.pad.buttons.forEach((b, i) => { b.pressed = b.touched = ${JSON.stringify(buttons)}[i]; b.value = b.pressed ? 1 : 0; });
      p.pad.axes = ${JSON.stringify([...axes, 0, 0])}; p.pad.timestamp++; })()`);
  };
  await walk("gamepad", pressPad);
  await send("Page.removeScriptToEvaluateOnNewDocument", stub);

  // ---- the usual web keys: Z for A, X for B, Enter for Start ----
  await open(stepped);
  const WebKey = { A: ["KeyZ", "z", 90], B: ["KeyX", "x", 88], Start: ["Enter", "Enter", 13],
                   Up: ["ArrowUp", "ArrowUp", 38], Down: ["ArrowDown", "ArrowDown", 40],
                   Left: ["ArrowLeft", "ArrowLeft", 37], Right: ["ArrowRight", "ArrowRight", 39] };
  const webKey = (name, down) => {
    const [code, key, keyCode] = WebKey[name];
    return send("Input.dispatchKeyEvent", { type: down ? "rawKeyDown" : "keyUp", code, key,
      windowsVirtualKeyCode: keyCode, nativeVirtualKeyCode: keyCode });
  };
  await walk("Z, X and Enter", async (want, held) => {
    for (const name of held) if (!want.has(name)) await webKey(name, false);
    for (const name of want) if (!held.has(name)) await webKey(name, true);
  });

  // ---- F toggles fullscreen; the picture keeps a whole multiple clear of the controls ----
  const fKey = async () => {
    for (const type of ["rawKeyDown", "keyUp"])
      await send("Input.dispatchKeyEvent", { type, code: "KeyF", key: "f", windowsVirtualKeyCode: 70 });
  };
  await fKey();
  await waitFor("document.fullscreenElement !== null", "fullscreen after F");
  await checkLayout(evaluate, "fullscreen", 0, false);
  await fKey();
  await waitFor("document.fullscreenElement === null", "the window after F again");
  console.log("ok: F toggles fullscreen");

  // ---- a hidden tab: no frames, sound suspended; visible again: both resume, no burst ----
  // Headless Chromium keeps every tab visible, so the test stands in for the browser's state.
  await send("Page.navigate", { url: `${base}?seed=${Seed}` });
  await waitFor("typeof Module !== 'undefined' && Module.calledRun === true && Module._webFramesRun() > 0", "frames to run");
  await send("Input.dispatchKeyEvent", { type: "rawKeyDown", code: "ArrowDown", key: "ArrowDown", windowsVirtualKeyCode: 40 });
  await send("Input.dispatchKeyEvent", { type: "keyUp", code: "ArrowDown", key: "ArrowDown", windowsVirtualKeyCode: 40 });
  await waitFor("Module.qbAudio.context !== null && Module.qbAudio.context.state === 'running'", "sound after a key");
  const setVisibility = (state) => evaluate(`(() => {
    Object.defineProperty(document, "visibilityState", { configurable: true, get: () => "${state}" });
    Object.defineProperty(document, "hidden", { configurable: true, get: () => ${state === "hidden"} });
    document.dispatchEvent(new Event("visibilitychange"));
    return Module._webFramesRun(); })()`);
  const hiddenAt = await setVisibility("hidden");
  await waitFor("Module.qbAudio.context.state === 'suspended'", "the sound to be suspended");
  await new Promise((r) => setTimeout(r, 1000));
  const hiddenFrames = (await evaluate("Module._webFramesRun()")) - hiddenAt;
  if (hiddenFrames > 1) throw new Error(`${hiddenFrames} frames ran in a second of a hidden page`);
  // Back in view: the frames of the first animation frame must not make up the lost second.
  const burst = await evaluate(`new Promise((resolve) => {
    const before = Module._webFramesRun();
    Object.defineProperty(document, "visibilityState", { configurable: true, get: () => "visible" });
    Object.defineProperty(document, "hidden", { configurable: true, get: () => false });
    document.dispatchEvent(new Event("visibilitychange"));
    requestAnimationFrame(() => requestAnimationFrame(() => resolve(Module._webFramesRun() - before)));
  })`);
  if (burst > 4) throw new Error(`${burst} frames at once after the page came back`);
  await waitFor("Module.qbAudio.context.state === 'running'", "the sound to resume");
  const resumedAt = await evaluate("Module._webFramesRun()");
  await new Promise((r) => setTimeout(r, 500));
  if ((await evaluate("Module._webFramesRun()")) - resumedAt < 10) throw new Error("the frames did not resume");
  console.log(`ok: a hidden page ran ${hiddenFrames} frames with its sound suspended; back in view ${burst} at once, then on`);
}

// Every visible control (an element with an aria-label) is at least 44 CSS pixels, on the
// screen, clear of the picture and of the others; the picture is the expected whole multiple
// (0: any), the touch controls there when touch is true, under nothing, above the controls in portrait and between them in
// landscape.
async function checkLayout(evaluate, what, scale, touch = true) {
  const page = await evaluate(`(() => {
    const box = (e) => { const r = e.getBoundingClientRect(); return { x: r.x, y: r.y, w: r.width, h: r.height }; };
    return { view: { w: innerWidth, h: innerHeight }, canvas: box(Module.canvas),
      controls: [...document.querySelectorAll("[aria-label]")].filter((e) => e.getClientRects().length > 0)
        .map((e) => ({ label: e.getAttribute("aria-label"), ...box(e) })) };
  })()`);
  const fail = (why) => { throw new Error(`${what}: ${why}\n${JSON.stringify(page)}`); };
  const { canvas, controls, view } = page;
  const inside = (r) => r.x >= 0 && r.y >= 0 && r.x + r.w <= view.w + 0.5 && r.y + r.h <= view.h + 0.5;
  const overlap = (a, b) => a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
  if (canvas.w % 160 !== 0 || canvas.w / 160 !== canvas.h / 120) fail("the picture is not a whole multiple");
  if (scale && canvas.w !== 160 * scale) fail(`the picture is ${canvas.w} wide, not ${160 * scale}`);
  if (!inside(canvas)) fail("the picture leaves the screen");
  const labels = controls.map((c) => c.label);
  for (const need of touch ? ["A", "B", "Start", "D-pad"] : []) if (!labels.includes(need)) fail(`no ${need} control`);
  controls.forEach((c, i) => {
    if (c.w < 44 || c.h < 44) fail(`${c.label} is ${c.w} x ${c.h}`);
    if (!inside(c)) fail(`${c.label} leaves the screen`);
    if (overlap(c, canvas)) fail(`${c.label} lies over the picture`);
    controls.slice(i + 1).forEach((d) => { if (overlap(c, d)) fail(`${c.label} overlaps ${d.label}`); });
    if (what === "portrait" && c.y < canvas.y + canvas.h) fail(`${c.label} is not under the picture`);
    if (what === "landscape" && c.x < canvas.x + canvas.w && c.x + c.w > canvas.x) fail(`${c.label} is not beside the picture`);
  });
  console.log(`ok: ${what} ${view.w} x ${view.h}: ${canvas.w} x ${canvas.h} picture, ${controls.length} controls clear of it`);
}

async function screenshot(send, file) {
  const { data } = await send("Page.captureScreenshot", { format: "png" });
  fs.writeFileSync(file, Buffer.from(data, "base64"));
}

module.exports = { run };
