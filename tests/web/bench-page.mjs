// Prints the page's speed and quality figures; not a test. In each engine (Chromium, Firefox ESR,
// WebKitGTK): its load until it is ready, and a choice of the picture in DIR (its four listings under
// their fixed names) until the picture is painted, each the median of ROUNDS; in Chromium, an edit of
// that picture until it is painted again, the median of 4 x ROUNDS, and the same with a 1920 x 1080
// source chosen beside it (the choice until painted, and an edit until the canvas and the figures
// against the source are current); the native programs'
// time beside them; then, in Chromium, Lighthouse's scores on a phone and on a desktop, and
// axe-core's violations in light and dark mode with nothing chosen, with a picture, with two frames
// and after a refusal. Usage: node bench-page.mjs DIR [ROUNDS].
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import axe from 'axe-core';
import lighthouse, { desktopConfig } from 'lighthouse';
import puppeteer from 'puppeteer-core';
import { kChromiumArguments, openEngine } from './engines.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const pagePath = process.env.MCHPACK_PAGE ?? path.join(root, 'build/web/mchpack.html');
const pageUrl = pathToFileURL(pagePath).href;
const nativeDir = path.resolve(process.env.MCHPACK_NATIVE_DIR ?? path.join(root, 'build/bench'));
const [dir, roundsText = '20'] = process.argv.slice(2);
const rounds = Number(roundsText);
const listingsIn = (folder) => ['.rp', '.rp.ini', '.pmg', '.mic'].map((ending) => path.join(folder, `output.png${ending}`));
const listings = listingsIn(dir);
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const row = (label, value) => console.log(`${label.padEnd(66)} ${value}`);

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'mchpack-page-bench-'));

// Chooses the files and waits until the page has shown what it made of them: the time from the
// input's change to the status set, measured in the page; and the status.
async function timedChoice(page, files) {
  await page.evaluate(() => {
    delete document.body.dataset.status;
    window.benchTimes = {};
    document.getElementById('files').addEventListener('change', () => { window.benchTimes.start = performance.now(); },
      { once: true, capture: true });
    new MutationObserver((changes, observer) => {
      if (document.body.dataset.status === undefined) return;
      window.benchTimes.end = performance.now();
      observer.disconnect();
    }).observe(document.body, { attributes: true });
  });
  await (await page.$('#files')).uploadFile(...files);
  await page.waitForFunction(() => window.benchTimes.end !== undefined, { timeout: 60000 });
  return page.evaluate(() => ({
    ms: window.benchTimes.end - window.benchTimes.start, status: document.body.dataset.status }));
}

async function engineTimes(engine) {
  const { page, close } = await openEngine(engine, work);
  try {
    const loads = [];
    for (let round = 0; round < rounds; ++round) {
      await page.goto(pageUrl);
      await page.waitForFunction(() => document.body.dataset.ready !== undefined, { timeout: 30000 });
      loads.push(await page.evaluate(() => performance.now()));
    }
    const runs = [];
    for (let round = 0; round < rounds; ++round) {
      const { ms, status } = await timedChoice(page, listings);
      if (status !== '0') throw new Error(`the page did not convert in ${engine}`);
      runs.push(ms);
    }
    return { load: median(loads), run: median(runs) };
  } finally {
    await close();
  }
}

// An edit of the real-size picture until its canvas is painted again, in Chromium: a pixel set to
// 1 and to 2 by turns with the keys, timed in the page from the key to the edits' count changing
// (the canvas is painted just before it). Gives the median.
async function editTime(files = listings) {
  const { page, close } = await openEngine('chromium', work);
  try {
    await page.goto(pageUrl);
    await page.waitForFunction(() => document.body.dataset.ready !== undefined, { timeout: 30000 });
    if ((await timedChoice(page, files)).status !== '0') throw new Error('the page did not convert');
    await page.focus('#picture');
    await page.keyboard.press('ArrowRight');
    const times = [];
    for (let round = 0; round < 4 * rounds; ++round) {
      await page.evaluate(() => {
        window.benchEdit = {};
        document.addEventListener('keydown', () => { window.benchEdit.start = performance.now(); }, { once: true, capture: true });
        new MutationObserver((changes, observer) => {
          window.benchEdit.end = performance.now();
          observer.disconnect();
        }).observe(document.body, { attributeFilter: ['data-edits'] });
      });
      await page.keyboard.press(String(1 + (round % 2)));
      await page.waitForFunction(() => window.benchEdit.end !== undefined && document.body.dataset.busy === undefined,
        { timeout: 30000 });
      times.push(await page.evaluate(() => window.benchEdit.end - window.benchEdit.start));
    }
    return median(times);
  } finally {
    await close();
  }
}

// A choice of the four listings and a source image until the picture and its figures are shown, in
// Chromium. Gives the median.
async function sourceChoiceTime(files) {
  const { page, close } = await openEngine('chromium', work);
  try {
    await page.goto(pageUrl);
    await page.waitForFunction(() => document.body.dataset.ready !== undefined, { timeout: 30000 });
    const times = [];
    for (let round = 0; round < rounds; ++round) {
      const { ms, status } = await timedChoice(page, files);
      if (status !== '0' || !(await page.$eval('#difference', (element) => element.dataset.mean))) {
        throw new Error('the page did not measure the picture');
      }
      times.push(ms);
    }
    return median(times);
  } finally {
    await close();
  }
}

function nativeTime() {
  const times = [];
  for (let round = 0; round < rounds; ++round) {
    fs.rmSync(path.join(dir, 'output.mch'), { force: true });
    const start = process.hrtime.bigint();
    for (const [program, args] of [['mchpack', []], ['mchview', ['--force', '-o', path.join(work, 'p.png'), 'output.mch']]]) {
      if (spawnSync(path.join(nativeDir, program), args, { cwd: dir, stdio: 'ignore' }).status !== 0) {
        throw new Error(`${program} failed`);
      }
    }
    times.push(Number(process.hrtime.bigint() - start) / 1e6);
  }
  return median(times);
}

// Lighthouse's four scores for the page served from the loopback, on a phone and on a desktop.
async function lighthouseScores(browser) {
  const server = http.createServer((request, response) => {
    if (request.url !== '/mchpack.html') {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
    response.end(fs.readFileSync(pagePath));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const url = `http://127.0.0.1:${server.address().port}/mchpack.html`;
  const port = Number(new URL(browser.wsEndpoint()).port);
  try {
    for (const [form, config] of [['mobile', undefined], ['desktop', desktopConfig]]) {
      const result = await lighthouse(url, { port, output: 'json', logLevel: 'error' }, config);
      const { categories, audits } = result.lhr;
      const scores = Object.values(categories).map((category) => `${category.title} ${Math.round(category.score * 100)}`);
      row(`Lighthouse ${result.lhr.lighthouseVersion}, ${form}:`, scores.join(', '));
      // What costs points outside performance, with Lighthouse's reason.
      for (const category of Object.values(categories).filter((each) => each.id !== 'performance')) {
        for (const { id, weight } of category.auditRefs) {
          const audit = audits[id];
          if (weight > 0 && audit.score !== null && audit.score < 1) {
            row(`  ${category.title} loses on ${id}:`, audit.explanation ?? audit.title);
          }
        }
      }
    }
  } finally {
    server.close();
  }
}

// axe-core's violations of the page as it stands.
async function axeViolations(page) {
  await page.evaluate(axe.source);
  const violations = await page.evaluate(async () =>
    (await window.axe.run(document)).violations.map((violation) => `${violation.id} (${violation.nodes.length})`));
  return violations.length === 0 ? 'none' : violations.join(', ');
}

async function axeStates(browser) {
  const picture = path.join(work, 'second');
  spawnSync('sh', [path.join(root, 'sample/make-sample.sh'), picture], { stdio: 'ignore' });
  const second = listingsIn(picture).map((file) => {
    const named = file.replace('output.png', 'second.png');
    fs.copyFileSync(file, named);
    return named;
  });
  const first = listingsIn(picture).map((file) => {
    const named = file.replace('output.png', 'first.png');
    fs.copyFileSync(file, named);
    return named;
  });
  const note = path.join(work, 'notes.txt');
  fs.writeFileSync(note, 'hello');
  const page = await browser.newPage();
  await page.setViewport({ width: 1100, height: 1000 });
  for (const scheme of ['light', 'dark']) {
    await page.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: scheme }]);
    await page.goto(pageUrl);
    await page.waitForFunction(() => document.body.dataset.ready !== undefined);
    row(`axe-core ${axe.version}, ${scheme}, nothing chosen:`, await axeViolations(page));
    await timedChoice(page, first);
    row(`axe-core ${axe.version}, ${scheme}, a picture:`, await axeViolations(page));
    await timedChoice(page, [...first, ...second]);
    row(`axe-core ${axe.version}, ${scheme}, two frames:`, await axeViolations(page));
    await timedChoice(page, [note]);
    row(`axe-core ${axe.version}, ${scheme}, after a refusal:`, await axeViolations(page));
  }
}

try {
  row('what', 'median ms');
  for (const engine of ['chromium', 'firefox', 'webkit']) {
    const { load, run } = await engineTimes(engine);
    row(`page in ${engine}: load from file:// until ready`, load.toFixed(1).padStart(9));
    row(`page in ${engine}: choose the four listings, convert, draw and paint`, run.toFixed(1).padStart(9));
  }
  row('page in chromium: an edit of a pixel until the canvas is painted', (await editTime()).toFixed(1).padStart(9));
  const source = path.join(work, 'source.png');
  spawnSync('node', [path.join(root, 'bench/make-source.mjs'), '1920', '1080', source], { stdio: 'inherit' });
  row('page in chromium: the listings and a 1920 x 1080 source until measured', (await sourceChoiceTime([...listings, source])).toFixed(1).padStart(9));
  row('page in chromium: an edit until the canvas and figures are current', (await editTime([...listings, source])).toFixed(1).padStart(9));
  row('native: mchpack, then mchview of its output.mch', nativeTime().toFixed(1).padStart(9));
  console.log(`page size: ${fs.statSync(pagePath).size} bytes`);
  const browser = await puppeteer.launch({
    executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium',
    headless: true,
    userDataDir: fs.mkdtempSync(path.join(work, 'profile-')),
    args: [...kChromiumArguments, '--remote-debugging-port=0'],
  });
  try {
    await lighthouseScores(browser);
    await axeStates(browser);
  } finally {
    await browser.close();
  }
} finally {
  fs.rmSync(work, { recursive: true, force: true });
}
