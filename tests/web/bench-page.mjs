// Prints the page's speed beside the native programs': its load until it is ready, and a
// conversion, drawing and painting of the picture in DIR (its four listings under their fixed
// names), each the median of ROUNDS runs. Usage: node bench-page.mjs DIR [ROUNDS]. Not a test.
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import puppeteer from 'puppeteer-core';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const pagePath = process.env.MCHPACK_PAGE ?? path.join(root, 'build/web/mchpack.html');
const nativeDir = path.resolve(process.env.MCHPACK_NATIVE_DIR ?? path.join(root, 'build/bench'));
const [dir, roundsText = '20'] = process.argv.slice(2);
const rounds = Number(roundsText);
const listings = ['.rp', '.rp.ini', '.pmg', '.mic'].map((ending) => path.join(dir, `output.png${ending}`));
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'mchpack-page-bench-'));
const browser = await puppeteer.launch({
  executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium',
  headless: true,
  userDataDir: work,
  args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
         '--disable-component-update', '--disable-sync'],
});
try {
  const page = await browser.newPage();
  const loads = [];
  for (let round = 0; round < rounds; ++round) {
    await page.goto(pathToFileURL(pagePath).href);
    await page.waitForFunction(() => document.body.dataset.ready !== undefined);
    loads.push(await page.evaluate(() => performance.now()));
  }
  const runs = [];
  const input = await page.$('#files');
  for (let round = 0; round < rounds; ++round) {
    await page.evaluate(() => delete document.body.dataset.status);
    const start = process.hrtime.bigint();
    await input.uploadFile(...listings);
    await page.waitForFunction(() => document.body.dataset.status !== undefined, { polling: 'mutation' });
    runs.push(Number(process.hrtime.bigint() - start) / 1e6);
    if (await page.evaluate(() => document.body.dataset.status) !== '0') throw new Error('the page did not convert');
  }
  const natives = [];
  for (let round = 0; round < rounds; ++round) {
    const start = process.hrtime.bigint();
    for (const [program, args] of [['mchpack', []], ['mchview', ['--force', '-o', path.join(work, 'p.png'), 'output.mch']]]) {
      if (spawnSync(path.join(nativeDir, program), args, { cwd: dir, stdio: 'ignore' }).status !== 0) {
        throw new Error(`${program} failed`);
      }
    }
    natives.push(Number(process.hrtime.bigint() - start) / 1e6);
  }
  const row = (label, ms) => console.log(`${label.padEnd(58)} ${ms.toFixed(1).padStart(9)}`);
  console.log(`${'what'.padEnd(58)} ${'median ms'.padStart(9)}`);
  row('page: load from file:// until ready', median(loads));
  row('page: choose the four listings, convert, draw and paint', median(runs));
  row('native: mchpack, then mchview of its output.mch', median(natives));
  console.log(`page size: ${fs.statSync(pagePath).size} bytes`);
} finally {
  await browser.close();
  fs.rmSync(work, { recursive: true, force: true });
}
