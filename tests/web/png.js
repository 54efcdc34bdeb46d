// png.js: reads and writes the 8-bit RGB/RGBA PNG pictures the tests compare (the headless
// runner's frames and the browser's screenshots), and scales a screenshot back to 160 x 120.
"use strict";
const zlib = require("zlib");

function paeth(a, b, c) {
  const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// Returns { width, height, rgb } with 3 bytes per pixel.
function readPng(bytes) {
  if (bytes.readUInt32BE(0) !== 0x89504e47) throw new Error("not a PNG");
  let at = 8, width = 0, height = 0, colourType = 0;
  const idat = [];
  while (at < bytes.length) {
    const length = bytes.readUInt32BE(at), kind = bytes.toString("latin1", at + 4, at + 8);
    const body = bytes.subarray(at + 8, at + 8 + length);
    if (kind === "IHDR") {
      width = body.readUInt32BE(0); height = body.readUInt32BE(4);
      if (body[8] !== 8 || (body[9] !== 2 && body[9] !== 6) || body[12] !== 0)
        throw new Error("only 8-bit RGB or RGBA, not interlaced");
      colourType = body[9];
    } else if (kind === "IDAT") idat.push(body);
    at += 12 + length;
  }
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const bpp = colourType === 6 ? 4 : 3, stride = width * bpp;
  const rows = Buffer.alloc(height * stride);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)], line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let i = 0; i < stride; i++) {
      const a = i >= bpp ? rows[y * stride + i - bpp] : 0;
      const b = y > 0 ? rows[(y - 1) * stride + i] : 0;
      const c = i >= bpp && y > 0 ? rows[(y - 1) * stride + i - bpp] : 0;
      const x = line[i];
      const v = filter === 0 ? x : filter === 1 ? x + a : filter === 2 ? x + b
              : filter === 3 ? x + ((a + b) >> 1) : x + paeth(a, b, c);
      rows[y * stride + i] = v & 255;
    }
  }
  const rgb = Buffer.alloc(width * height * 3);
  for (let p = 0; p < width * height; p++) {
    rgb[3 * p] = rows[bpp * p]; rgb[3 * p + 1] = rows[bpp * p + 1]; rgb[3 * p + 2] = rows[bpp * p + 2];
  }
  return { width, height, rgb };
}

// Nearest pixel at the centre of each scaled cell: a whole-multiple enlargement comes back exactly.
function scaleDown(picture, width, height) {
  const rgb = Buffer.alloc(width * height * 3);
  for (let y = 0; y < height; y++) {
    const sy = Math.floor((y + 0.5) * picture.height / height);
    for (let x = 0; x < width; x++) {
      const sx = Math.floor((x + 0.5) * picture.width / width);
      picture.rgb.copy(rgb, 3 * (y * width + x), 3 * (sy * picture.width + sx), 3 * (sy * picture.width + sx) + 3);
    }
  }
  return { width, height, rgb };
}

// First differing pixel as text, or null when the pictures are equal.
function difference(a, b) {
  if (a.width !== b.width || a.height !== b.height) return `size ${a.width}x${a.height} vs ${b.width}x${b.height}`;
  for (let p = 0; p < a.width * a.height; p++)
    for (let c = 0; c < 3; c++)
      if (a.rgb[3 * p + c] !== b.rgb[3 * p + c])
        return `pixel (${p % a.width}, ${Math.floor(p / a.width)}): ` +
          `${[...a.rgb.subarray(3 * p, 3 * p + 3)]} vs ${[...b.rgb.subarray(3 * p, 3 * p + 3)]}`;
  return null;
}

module.exports = { readPng, scaleDown, difference };
