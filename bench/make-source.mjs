// Writes a source image for the benchmarks, as a photograph stands to a picture: a PNG of WIDTH x
// HEIGHT pixels, 8-bit RGB, smooth colour fields with grain. Usage: node make-source.mjs WIDTH HEIGHT FILE.
import fs from 'node:fs';
import zlib from 'node:zlib';

const [width, height] = process.argv.slice(2, 4).map(Number);
const file = process.argv[4];
const crcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
const crc = (bytes) => {
  let c = 0xffffffff;
  for (const byte of bytes) c = crcTable[(c ^ byte) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
};
const chunk = (type, data) => {
  const body = Buffer.concat([Buffer.from(type, 'latin1'), data]);
  const out = Buffer.alloc(12 + data.length);
  out.writeUInt32BE(data.length, 0);
  body.copy(out, 4);
  out.writeUInt32BE(crc(body), 8 + data.length);
  return out;
};
const rows = Buffer.alloc((width * 3 + 1) * height);
let seed = 1;
for (let y = 0; y < height; ++y) {
  const at = y * (width * 3 + 1);
  for (let x = 0; x < width; ++x) {
    seed = (seed * 1103515245 + 12345) >>> 0;
    const grain = (seed >>> 24) % 24;
    rows[at + 1 + 3 * x] = (128 + 100 * Math.sin(x / 170) + grain) & 0xff;
    rows[at + 2 + 3 * x] = (128 + 90 * Math.cos(y / 110 + x / 400) + grain) & 0xff;
    rows[at + 3 + 3 * x] = ((x + 2 * y) / 12 + grain) & 0xff;
  }
}
const header = Buffer.alloc(13);
header.writeUInt32BE(width, 0);
header.writeUInt32BE(height, 4);
header[8] = 8;  // bits
header[9] = 2;  // RGB
fs.writeFileSync(file, Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
  chunk('IHDR', header), chunk('IDAT', zlib.deflateSync(rows)), chunk('IEND', Buffer.alloc(0))]));
