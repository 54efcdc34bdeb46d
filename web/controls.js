// controls.js: how a visitor plays the page: the keys, the touch controls beside the picture,
// gamepads, fullscreen and the layout of the page; frames and sound rest while the tab is
// hidden. Loaded before quillbrine.js; reaches the game through Module once it runs.
(function () {
  "use strict";
  // The game's buttons as the page numbers them (webKeyCode in platform/web_sdl.cpp).
  var A = 0, B = 1, Up = 2, Down = 3, Left = 4, Right = 5, Start = 6, ButtonCount = 7;
  var FramePeriodMs = 25;

  var canvas = document.getElementById("screen");
  var legend = document.getElementById("legend");

  // ---- the buttons held by each source; the game sees a button down while any holds it ----
  function noButtons() { return [false, false, false, false, false, false, false]; }
  var keysHeld = noButtons();
  var padHeld = noButtons();
  var touches = {};           // pointer id -> { control, held }
  var sent = noButtons();     // what the game's key array holds now

  function gameReady() {
    return typeof Module !== "undefined" && Module["calledRun"] === true;
  }
  // Hands every change to the game's key array: a button held from two sources is let go
  // only when both let go, as a key and a joystick button are on the handheld.
  function sendButtons() {
    if (!gameReady()) return;
    // While a replay plays, Start alone counts (it changes the speed, web/replays.js).
    var replayStart = Module["qbReplayStart"];
    for (var b = 0; b < ButtonCount; b++) {
      var down = keysHeld[b] || padHeld[b];
      for (var id in touches) down = down || touches[id].held[b];
      if (replayStart && b !== Start) continue;
      if (down !== sent[b]) {
        if (replayStart) { sent[b] = down; replayStart(down); continue; }
        sent[b] = down;
        Module["_webKeyEvent"](Module["_webKeyCode"](b), down ? 1 : 0);
      }
    }
  }
  function releaseAll() {
    keysHeld = noButtons();
    touches = {};
    showHeld();
    sendButtons();
  }

  // Browsers let sound start only from a user's gesture; every key, touch and pad press tries.
  function startSound() {
    var audio = typeof Module !== "undefined" ? Module["qbAudio"] : null;
    if (!audio) return;
    audio.start();
    if (audio.context && audio.context.state === "suspended" && !pageHidden()) audio.context.resume();
  }

  // The eight directions of a vector (screen axes, y down): four arms and four diagonals of
  // 45 degrees each; inside deadRadius nothing is held.
  function steer(held, dx, dy, deadRadius) {
    if (dx * dx + dy * dy < deadRadius * deadRadius) return;
    var sector = (Math.round(Math.atan2(dy, dx) / (Math.PI / 4)) + 8) % 8;  // 0 right, 2 down
    if (sector === 7 || sector === 0 || sector === 1) held[Right] = true;
    if (sector >= 1 && sector <= 3) held[Down] = true;
    if (sector >= 3 && sector <= 5) held[Left] = true;
    if (sector >= 5 && sector <= 7) held[Up] = true;
  }

  // ---- keys: the desktop game's, by position on the keyboard, and the usual web ones ----
  var buttonOfKey = { AltLeft: A, KeyZ: A, ControlLeft: B, KeyX: B, ArrowUp: Up, ArrowDown: Down,
                      ArrowLeft: Left, ArrowRight: Right, Enter: Start, NumpadEnter: Start };
  function onKey(event) {
    var down = event.type === "keydown";
    if (down) startSound();
    // Right Ctrl quits the desktop game; a page has nothing to quit, so it does nothing.
    if (event.code === "ControlRight") { event.preventDefault(); return; }
    if (event.code === "KeyF" && !event.ctrlKey && !event.altKey && !event.metaKey) {
      if (down && !event.repeat) toggleFullscreen();
      return;
    }
    var button = buttonOfKey[event.code];
    if (button === undefined) return;
    // No menu bar focus on Alt, no scrolling on the arrows, no button pressed by Enter.
    event.preventDefault();
    keysHeld[button] = down;
    sendButtons();
  }
  window.addEventListener("keydown", onKey);
  window.addEventListener("keyup", onKey);
  // A key let go while the page had no focus must not stay down.
  window.addEventListener("blur", function () {
    keysHeld = noButtons();
    sendButtons();
  });

  // ---- touch controls: made here, shown where there is a coarse pointer or a first touch ----
  var DpadArrow = [[Up, "M48 6 L58 20 L38 20 Z"], [Down, "M48 90 L58 76 L38 76 Z"],
                   [Left, "M6 48 L20 38 L20 58 Z"], [Right, "M90 48 L76 38 L76 58 Z"]];
  var svgNs = "http://www.w3.org/2000/svg";
  function makeControl(label, className, text) {
    var element = document.createElement("button");
    element.type = "button";
    element.className = "qb-control " + className;
    element.setAttribute("aria-label", label);
    element.tabIndex = -1;
    if (text) element.textContent = text;
    element.hidden = true;
    document.body.appendChild(element);
    return element;
  }
  var dpad = makeControl("D-pad", "qb-dpad");
  (function drawDpad() {
    var svg = document.createElementNS(svgNs, "svg");
    svg.setAttribute("viewBox", "0 0 96 96");
    svg.setAttribute("aria-hidden", "true");
    var cross = document.createElementNS(svgNs, "path");
    cross.setAttribute("d", "M32 1 H64 V32 H95 V64 H64 V95 H32 V64 H1 V32 H32 Z");
    cross.setAttribute("class", "qb-cross");
    svg.appendChild(cross);
    dpad.arrows = [];
    DpadArrow.forEach(function (arrow) {
      var path = document.createElementNS(svgNs, "path");
      path.setAttribute("d", arrow[1]);
      path.setAttribute("class", "qb-arrow");
      svg.appendChild(path);
      dpad.arrows.push({ button: arrow[0], path: path });
    });
    dpad.appendChild(svg);
  })();
  var buttonA = makeControl("A", "qb-round", "A");
  var buttonB = makeControl("B", "qb-round", "B");
  var buttonStart = makeControl("Start", "qb-start", "Start");
  var controlButton = [[buttonA, A], [buttonB, B], [buttonStart, Start]];
  // The fullscreen button is no game button: a plain click (a gesture, as fullscreen needs).
  var fullscreenButton = makeControl("Fullscreen", "qb-fullscreen", "");
  fullscreenButton.innerHTML = '<svg viewBox="0 0 24 24" aria-hidden="true"><path d="M3 9V3h6M15 3h6v6' +
    'M21 15v6h-6M9 21H3v-6"/></svg>';
  fullscreenButton.addEventListener("click", function () {
    toggleFullscreen();
    fullscreenButton.blur();   // so Space does not press it again
  });
  var touchShown = false;

  function showTouch() {
    if (touchShown) return;
    touchShown = true;
    [dpad, buttonA, buttonB, buttonStart].forEach(function (e) { e.hidden = false; });
    document.getElementById("keys").textContent = "touch the buttons";
    layout();
  }
  // The d-pad's direction is the angle of the touch from its centre; the dead centre is a
  // sixth of its width across.
  function dpadHeld(event) {
    var r = dpad.getBoundingClientRect();
    var held = noButtons();
    steer(held, event.clientX - (r.left + r.width / 2), event.clientY - (r.top + r.height / 2), r.width / 12);
    return held;
  }
  function onPointerDown(event) {
    if (event.pointerType === "touch") showTouch();
    startSound();
    var control = event.target.closest ? event.target.closest(".qb-control") : null;
    if (!control || control === fullscreenButton) return;
    event.preventDefault();
    // The touch stays with the control it began on, wherever the thumb slides.
    if (control.setPointerCapture) {
      try { control.setPointerCapture(event.pointerId); } catch (e) { /* pointer already gone */ }
    }
    var held = noButtons();
    if (control === dpad) held = dpadHeld(event);
    controlButton.forEach(function (c) { if (c[0] === control) held[c[1]] = true; });
    touches[event.pointerId] = { control: control, held: held };
    showHeld();
    sendButtons();
  }
  function onPointerMove(event) {
    var touch = touches[event.pointerId];
    if (!touch || touch.control !== dpad) return;
    event.preventDefault();
    touch.held = dpadHeld(event);
    showHeld();
    sendButtons();
  }
  function onPointerUp(event) {
    if (!touches[event.pointerId]) return;
    delete touches[event.pointerId];
    showHeld();
    sendButtons();
  }
  document.addEventListener("pointerdown", onPointerDown, { passive: false });
  document.addEventListener("pointermove", onPointerMove, { passive: false });
  document.addEventListener("pointerup", onPointerUp);
  document.addEventListener("pointercancel", onPointerUp);
  // A browser that sends touch events first (or only) also shows the controls.
  window.addEventListener("touchstart", showTouch, { passive: true });
  // No long-press menu on the controls (controls.css keeps selection and zoom off them).
  document.addEventListener("contextmenu", function (event) {
    if (event.target.closest && event.target.closest(".qb-control")) event.preventDefault();
  });
  // Lights the controls the touches hold.
  function showHeld() {
    var held = noButtons();
    for (var id in touches) for (var b = 0; b < ButtonCount; b++) held[b] = held[b] || touches[id].held[b];
    controlButton.forEach(function (c) { c[0].classList.toggle("qb-held", held[c[1]]); });
    dpad.arrows.forEach(function (a) { a.path.classList.toggle("qb-held", held[a.button]); });
  }

  // ---- gamepads (standard mapping), read before every frame; a pad may come at any time ----
  var StickDeadZone = 0.5;
  var padWasHeld = false;
  function pollPads() {
    var pads = [];
    // Some browsers offer pads only to secure pages, and may refuse rather than answer.
    try { pads = navigator.getGamepads ? navigator.getGamepads() : []; } catch (e) { pads = []; }
    var held = noButtons();
    for (var i = 0; pads && i < pads.length; i++) {
      var pad = pads[i];
      if (!pad || pad.connected === false || !pad.buttons) continue;
      var pressed = function (n) {
        var button = pad.buttons[n];
        // Early browsers gave each button as a bare number from 0 to 1.
        if (typeof button === "number") return button > 0.5;
        return !!button && (button.pressed || button.value > 0.5);
      };
      // Bottom face button A, right face button B, Start (Options), d-pad and left stick.
      if (pressed(0)) held[A] = true;
      if (pressed(1)) held[B] = true;
      if (pressed(9)) held[Start] = true;
      if (pressed(12)) held[Up] = true;
      if (pressed(13)) held[Down] = true;
      if (pressed(14)) held[Left] = true;
      if (pressed(15)) held[Right] = true;
      if (pad.axes && pad.axes.length >= 2) steer(held, pad.axes[0], pad.axes[1], StickDeadZone);
    }
    padHeld = held;
    var any = held.indexOf(true) >= 0;
    if (any && !padWasHeld) startSound();
    padWasHeld = any;
  }

  // ---- what the game calls around each frame (platform/web_main.cpp) ----
  Module["qbBeforeFrame"] = function () {
    pollPads();
    sendButtons();
  };
  // The game's rumble (frames left after this frame's countdown) drives the phone's vibration
  // for as long; a request that lengthens it or a stop reaches the device, the countdown does not.
  var rumbleLeft = 0;
  Module["qbRumble"] = function (frames) {
    var grew = frames > 0 && frames > rumbleLeft - 1;
    var stopped = frames === 0 && rumbleLeft > 1;
    rumbleLeft = frames;
    if (!(grew || stopped) || typeof navigator.vibrate !== "function") return;
    // Without a user's gesture first the browser refuses (and complains).
    if (navigator.userActivation && !navigator.userActivation.hasBeenActive) return;
    navigator.vibrate(frames * FramePeriodMs);
  };

  // ---- a hidden tab: the game reads pageHidden before each animation frame; sound rests ----
  function pageHidden() { return document.visibilityState === "hidden"; }
  Module["qbHidden"] = pageHidden;
  document.addEventListener("visibilitychange", function () {
    var audio = Module["qbAudio"];
    var context = audio ? audio.context : null;
    if (pageHidden()) {
      releaseAll();
      if (context) context.suspend();
    } else if (context) {
      context.resume();
    }
  });

  // ---- fullscreen ----
  function fullscreenElement() {
    return document.fullscreenElement || document.webkitFullscreenElement || null;
  }
  function toggleFullscreen() {
    var root = document.documentElement;
    var done = null;
    if (fullscreenElement()) {
      done = document.exitFullscreen ? document.exitFullscreen()
           : document.webkitExitFullscreen ? document.webkitExitFullscreen() : null;
    } else if (root.requestFullscreen) {
      done = root.requestFullscreen({ navigationUI: "hide" });
    } else if (root.webkitRequestFullscreen) {
      done = root.webkitRequestFullscreen();
    }
    // A refusal (no gesture, or none allowed) leaves the page as it is.
    if (done && done.catch) done.catch(function () {});
  }
  var canFullscreen = !!(document.fullscreenEnabled || document.webkitFullscreenEnabled);
  fullscreenButton.hidden = !canFullscreen;
  document.addEventListener("fullscreenchange", layout);
  document.addEventListener("webkitfullscreenchange", layout);

  // ---- layout: the picture at the largest whole multiple of 160 x 120 that fits beside the
  // controls (beside it in landscape, under it in portrait), never under any of them ----
  var Gap = 8;
  var DpadSize = 144, RoundSize = 64, SmallSize = 44;
  function place(element, x, y, width, height) {
    var s = element.style;
    s.left = Math.round(x) + "px";
    s.top = Math.round(y) + "px";
    if (width !== undefined) { s.width = Math.round(width) + "px"; s.height = Math.round(height) + "px"; }
  }
  // The right-hand cluster: B low on the left, A high on the right, Start and fullscreen under.
  function placeCluster(x, y, k) {
    place(buttonB, x, y + 64 * k, RoundSize * k, RoundSize * k);
    place(buttonA, x + 80 * k, y + 16 * k, RoundSize * k, RoundSize * k);
    place(buttonStart, x, y + DpadSize * k + Gap, DpadSize * k - SmallSize - Gap, SmallSize);
    place(fullscreenButton, x + DpadSize * k - SmallSize, y + DpadSize * k + Gap, SmallSize, SmallSize);
  }
  function layout() {
    // The window without any zoom a phone applies (innerWidth grows when a phone zooms out).
    var width = document.documentElement.clientWidth, height = document.documentElement.clientHeight;
    var scale, x, y;
    if (!touchShown) {
      // Keys: the picture with the legend under it, the fullscreen button at the band's end.
      place(legend, 0, 0);
      legend.style.width = width - 2 * (SmallSize + 2 * Gap) + "px";
      legend.style.height = "";
      var bandHeight = Math.max(legend.offsetHeight, SmallSize);
      scale = Math.floor(Math.min(width / 160, (height - bandHeight - 3 * Gap) / 120));
      scale = Math.max(scale, 2);
      x = (width - 160 * scale) / 2;
      y = Math.max(Gap, (height - 120 * scale - bandHeight - Gap) / 2);
      var bandTop = y + 120 * scale + Gap;
      place(legend, SmallSize + 2 * Gap, bandTop + (bandHeight - legend.offsetHeight) / 2);
      place(fullscreenButton, width - SmallSize - Gap, bandTop, SmallSize, SmallSize);
    } else {
      var landscape = width > height;
      legend.style.width = width + "px";
      legend.style.height = "";
      var legendHeight = legend.offsetHeight;
      // The largest picture that leaves the controls at least 0.7 of their full size (k), so
      // every button keeps 44 CSS pixels; the controls never grow past full size.
      var k = 0.7;
      scale = Math.floor(Math.min(width / 160, (landscape ? height - 2 * Gap : height) / 120));
      for (; scale >= 1; scale--) {
        var room = landscape
          ? Math.min((width - 160 * scale) / 2 - 2 * Gap, height - 3 * Gap - SmallSize) / DpadSize
          : Math.min(height - 120 * scale - 5 * Gap - SmallSize - legendHeight, (width - 3 * Gap) / 2) / DpadSize;
        if (room >= 0.7) { k = Math.min(1, room); break; }
      }
      scale = Math.max(scale, 1);
      var column = DpadSize * k, clusterHeight = DpadSize * k + Gap + SmallSize;
      if (landscape) {
        // Landscape: d-pad (legend under it) on the left, buttons on the right.
        legend.style.width = column + "px";
        legendHeight = legend.offsetHeight;
        var leftTop = (height - column - Gap - legendHeight) / 2;
        place(dpad, Gap, leftTop, column, column);
        place(legend, Gap, leftTop + column + Gap);
        placeCluster(width - Gap - column, (height - clusterHeight) / 2, k);
        x = (width - 160 * scale) / 2;
        y = (height - 120 * scale) / 2;
      } else {
        // Portrait: the picture above, the d-pad and the buttons in a band under it.
        var band = clusterHeight + Gap + legendHeight + 2 * Gap;
        var top = height - band + Gap;
        place(dpad, Gap, top, column, column);
        placeCluster(width - Gap - column, top, k);
        place(legend, 0, top + clusterHeight + Gap);
        x = (width - 160 * scale) / 2;
        y = Math.max(Gap, (height - band - 120 * scale) / 2);
      }
    }
    place(canvas, x, y, 160 * scale, 120 * scale);
  }
  window.addEventListener("resize", layout);
  if (window.matchMedia && window.matchMedia("(pointer: coarse)").matches) showTouch();
  layout();
})();
