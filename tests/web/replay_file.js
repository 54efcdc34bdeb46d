// replay_file.js: the fields of a replay file the page tests need, read from its header (the
// format's table is in docs/replays.md): version 1, version 2 with its flags and day, and
// version 3 with the rules number after them.
"use strict";
const fs = require("fs");

// A version-2 daily file's bytes as this release writes the same game: version 3, rules 1.
function asVersionThree(bytes) {
  if (bytes[4] !== 2 || bytes[5] !== 0) return bytes;
  const o = 7 + bytes[6];
  return [...bytes.slice(0, 4), 3, 0, ...bytes.slice(6, o + 33), 1, 0, 0, 0, ...bytes.slice(o + 33)];
}

function readReplayHeader(file) {
  const b = fs.readFileSync(file);
  const version = b.readUInt16LE(4);
  const o = 7 + b[6];
  // Version 2 puts a flags byte and the day (YYYYMMDD) before the button changes, version 3
  // the rules number after them.
  const at = version >= 3 ? o + 37 : version === 2 ? o + 33 : o + 28;
  const header = { file, version, seed: b.readUInt32LE(o), startBest: b.readInt32LE(o + 4),
                   gameStart: b.readUInt32LE(o + 8), gameEnd: b.readUInt32LE(o + 12), gold: b.readInt32LE(o + 16),
                   flags: version >= 2 ? b[o + 28] : 0,
                   day: version >= 2 ? String(b.readUInt32LE(o + 29)).replace(/^(\d{4})(\d\d)(\d\d)$/, "$1-$2-$3") : null,
                   rules: version >= 3 ? b.readUInt32LE(o + 33) : version === 2 ? 1 : 0,
                   changes: [] };
  for (let i = 0, n = b.readUInt32LE(at); i < n; i++)
    header.changes.push([b.readUInt32LE(at + 4 + 6 * i), b.readUInt16LE(at + 8 + 6 * i)]);
  return header;
}

// A daily file holds one game from its first frame. Pressed in a page from power-on with its
// best score on record, its buttons follow these: A on the three credits pages and on Play
// (Play goes straight to the card with a best on record), A held on the card in frame 50 and
// let go in frame 51, the game's first frame. The same keys from power-on: { changes, end }.
const DailyStart = 51;
function dailySession(header) {
  const changes = [[5, 1], [7, 0], [15, 1], [17, 0], [25, 1], [27, 0], [40, 1], [42, 0], [50, 1],
                   [DailyStart, 0]];
  for (const [frame, buttons] of header.changes) {
    if (frame === 0) changes[changes.length - 1][1] = buttons;
    else changes.push([DailyStart + frame, buttons]);
  }
  return { changes, end: DailyStart + header.gameEnd + 1 };
}

module.exports = { readReplayHeader, dailySession, asVersionThree };
