// Writes gzip'd bytes as text for a script element of the page that does not run (the core's
// WebAssembly, the worker's script): node pack-base85.mjs OUTPUT INPUT. Base 85, four bytes in five
// characters, takes 25 % more than the bytes where base64 takes 33 %: 7.2 KB less page for the
// WebAssembly. The 85 digits are the characters '!' to 'v' without '<', so that no
// "</script" can stand in the text. A last group of 1-3 bytes is written as its first 2-4 digits.
import fs from 'node:fs';

const [output, input] = process.argv.slice(2);
const bytes = fs.readFileSync(input);
const digit = (d) => String.fromCharCode(d < 27 ? 33 + d : 34 + d);
let text = '';
for (let at = 0; at < bytes.length; at += 4) {
  const taken = Math.min(4, bytes.length - at);
  let value = 0;
  for (let i = 0; i < 4; ++i) value = value * 256 + (i < taken ? bytes[at + i] : 0);
  let group = '';
  for (let i = 0; i < 5; ++i) {
    group = digit(value % 85) + group;
    value = Math.floor(value / 85);
  }
  text += group.slice(0, taken + 1);
}
fs.writeFileSync(output, text);
