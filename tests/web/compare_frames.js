// compare_frames.js: compares two folders of frame-NNNNNN.png pictures (the desktop runner's
// and the Node build's) frame by frame and names the first frame that differs.
"use strict";
const fs = require("fs");
const path = require("path");
const { readPng, difference } = require("./png.js");

const [dirA, dirB] = process.argv.slice(2);
if (!dirA || !dirB) {
  console.error("usage: node compare_frames.js DESKTOP_DIR WEB_DIR");
  process.exit(2);
}
const names = fs.readdirSync(dirA).filter((n) => /^frame-\d+\.png$/.test(n)).sort();
const namesB = new Set(fs.readdirSync(dirB));
if (names.length === 0) { console.error(`no frames in ${dirA}`); process.exit(1); }
for (const name of names) {
  if (!namesB.has(name)) { console.error(`${name}: missing from ${dirB}`); process.exit(1); }
  const why = difference(readPng(fs.readFileSync(path.join(dirA, name))),
                         readPng(fs.readFileSync(path.join(dirB, name))));
  if (why) { console.error(`first differing frame: ${name}: ${why}`); process.exit(1); }
}
console.log(`${names.length} frames equal`);
