// replay_file.js: the fields of a replay file the page tests need, read from its header (the
// format's table is in docs/replays.md): version 1, and version 2 with its flags and day.
"use strict";
const fs = require("fs");

function readReplayHeader(file) {
  const b = fs.readFileSync(file);
  const version = b.readUInt16LE(4);
  const o = 7 + b[6];
  // Version 2 puts a flags byte and the day (YYYYMMDD) before the button changes.
  const at = version >= 2 ? o + 33 : o + 28;
  const header = { file, version, seed: b.readUInt32LE(o), startBest: b.readInt32LE(o + 4),
                   gameStart: b.readUInt32LE(o + 8), gameEnd: b.readUInt32LE(o + 12), gold: b.readInt32LE(o + 16),
                   flags: version >= 2 ? b[o + 28] : 0,
                   day: version >= 2 ? String(b.readUInt32LE(o + 29)).replace(/^(\d{4})(\d\d)(\d\d)$/, "$1-$2-$3") : null,
                   changes: [] };
  for (let i = 0, n = b.readUInt32LE(at); i < n; i++)
    header.changes.push([b.readUInt32LE(at + 4 + 6 * i), b.readUInt16LE(at + 8 + 6 * i)]);
  return header;
}

module.exports = { readReplayHeader };
