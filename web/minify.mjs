// Minifies the page's scripts for web/assemble-page.cmake: node minify.mjs OUTPUT INPUT... writes the
// inputs, joined in that order, as one script. Each script is one realm's whole code (the page's, or
// the worker's: the core's JavaScript and worker.js), so its top-level names are shortened too.
import fs from 'node:fs';
import { minify } from 'terser';

const [output, ...inputs] = process.argv.slice(2);
const source = inputs.map((input) => fs.readFileSync(input, 'utf8')).join('\n');
const result = await minify(source, { toplevel: true, compress: { passes: 2 }, format: { comments: false } });
fs.writeFileSync(output, result.code);
