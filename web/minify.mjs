// Minifies the page's scripts for web/assemble-page.cmake. "node minify.mjs OUTPUT INPUT..." writes
// the inputs, joined in that order, as one script (the worker's: the core's JavaScript and
// worker.js); "node minify.mjs --bundle OUTPUT ENTRY" writes the ES module ENTRY with every module it
// imports, bundled by esbuild into one script (the page's). Each script is one realm's whole code, so
// its top-level names are shortened too.
import fs from 'node:fs';
import { build } from 'esbuild';
import { minify } from 'terser';

const args = process.argv.slice(2);
const bundle = args[0] === '--bundle';
const [output, ...inputs] = bundle ? args.slice(1) : args;
const source = bundle
  ? (await build({ entryPoints: inputs, bundle: true, format: 'iife', write: false, logLevel: 'error' }))
    .outputFiles[0].text
  : inputs.map((input) => fs.readFileSync(input, 'utf8')).join('\n');
const result = await minify(source, { toplevel: true, compress: { passes: 2 }, format: { comments: false } });
fs.writeFileSync(output, result.code);
