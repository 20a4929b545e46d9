// The page in each engine it is tested in (engines.mjs), opened from file://, held against the native
// programs built from the same tree: the .mch bytes against mchpack's, the canvas's pixels against
// mchview's PNG decoded in the page, the listings against mchunpack's, and the messages and statuses
// against theirs.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { openEngine } from './engines.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const pagePath = process.env.MCHPACK_PAGE ?? path.join(root, 'build/web/mchpack.html');
const nativeDir = process.env.MCHPACK_NATIVE_DIR ?? path.join(root, 'build/debug');
const screenshotPath = process.env.MCHPACK_SCREENSHOT ?? path.join(root, 'build/web/screenshot.png');
// The bench's generator of listings in the optimiser's own form, as scripts/test-web.sh builds it.
const generator = process.env.MCHPACK_GENERATE ?? path.join(root, 'build/web/mchpack_generate');
// The engine the page is tested in: chromium (the default), firefox over WebDriver BiDi, or webkit
// (WebKitGTK) over W3C WebDriver.
const engine = process.env.MCHPACK_ENGINE ?? 'chromium';

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'mchpack-page-'));
let browser;
let page;

// Runs a native program in `cwd`: its status, and standard output and standard error as one text in
// the order written, as the page shows them.
function runNative(program, args, cwd) {
  const log = path.join(work, `log-${process.hrtime.bigint()}`);
  const fd = fs.openSync(log, 'w');
  const result = spawnSync(path.join(nativeDir, program), args, { cwd, stdio: ['ignore', fd, fd] });
  fs.closeSync(fd);
  return { status: result.status, messages: fs.readFileSync(log, 'latin1') };
}

// A directory with the sample picture's four listings under `name` (output.png.rp, ... by default).
function sample(directory, name = 'output.png') {
  const dir = path.join(work, directory);
  const made = spawnSync('sh', [path.join(root, 'sample/make-sample.sh'), dir], { stdio: 'ignore' });
  assert.equal(made.status, 0);
  if (name !== 'output.png') {
    for (const ending of ['.rp', '.rp.ini', '.pmg', '.mic']) {
      fs.renameSync(path.join(dir, `output.png${ending}`), path.join(dir, `${name}${ending}`));
    }
  }
  return dir;
}

const listingsOf = (dir, name = 'output.png') =>
  ['.rp', '.rp.ini', '.pmg', '.mic'].map((ending) => path.join(dir, `${name}${ending}`));

// The native converter's file for the listings in `dir` (under their fixed names).
function convertNatively(dir) {
  const run = runNative('mchpack', [], dir);
  return { ...run, bytes: fs.readFileSync(path.join(dir, 'output.mch')) };
}

// Chooses the files on the page and waits for the run to end; gives its status.
async function choose(files) {
  await page.evaluate(() => delete document.body.dataset.status);
  const input = await page.$('#files');
  await input.uploadFile(...files);
  await page.waitForFunction(() => document.body.dataset.status !== undefined, { timeout: 30000 });
  return page.evaluate(() => document.body.dataset.status);
}

// An image drawn in the page, written as a file of `type`: a gradient of 333 x 250 pixels
// (not a multiple of 160 or 240), half transparent on its right for a PNG.
const drawnImage = async (name, type) => {
  const base64 = await page.evaluate((mime) => {
    const canvas = document.createElement('canvas');
    [canvas.width, canvas.height] = [333, 250];
    const draw = canvas.getContext('2d');
    for (let y = 0; y < 250; ++y) {
      for (let x = 0; x < 333; ++x) {
        draw.fillStyle = `rgba(${(x * 7) % 256}, ${(y * 3) % 256}, ${(x + y) % 256}, ${x > 250 && mime === 'image/png' ? 0.5 : 1})`;
        draw.fillRect(x, y, 1, 1);
      }
    }
    return canvas.toDataURL(mime, 0.85).split(',')[1];
  }, type);
  const file = path.join(work, name);
  fs.writeFileSync(file, Buffer.from(base64, 'base64'));
  return file;
};

const messages = () => page.$eval('#messages', (element) => element.textContent);
const outcome = () => page.$eval('#state', (element) => element.textContent);

// The names of the files the page offers for a picture of one frame: its .mch, the preview and the
// four listings of the picture as it now is.
const pictureFiles = (name) => [`${name}.mch`, `${name}.png`, `${name}.xex`, ...['.rp', '.rp.ini', '.pmg', '.mic'].map((e) => `${name}.png${e}`)].sort();

// The files the page offers: name and bytes, read back from their blob URLs.
async function downloads() {
  const offered = await page.$$eval('#downloads a', (links) =>
    Promise.all(links.map(async (link) => {
      const bytes = new Uint8Array(await (await fetch(link.href)).arrayBuffer());
      let text = '';
      for (const byte of bytes) text += String.fromCharCode(byte);
      return { name: link.download, base64: btoa(text) };
    })));
  return Object.fromEntries(offered.map(({ name, base64 }) => [name, Buffer.from(base64, 'base64')]));
}

// Where the canvas's pixels first differ from the PNG file's, decoded in the page; -1 where they are
// the same everywhere.
async function canvasDiffersFrom(png) {
  return page.evaluate(async (base64) => {
    const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
    const bitmap = await createImageBitmap(new Blob([bytes], { type: 'image/png' }),
      { colorSpaceConversion: 'none', premultiplyAlpha: 'none' });
    if (bitmap.width !== 320 || bitmap.height !== 240) return -2;
    const decoded = new OffscreenCanvas(320, 240).getContext('2d');
    decoded.drawImage(bitmap, 0, 0);
    const expected = decoded.getImageData(0, 0, 320, 240).data;
    const shown = document.getElementById('picture').getContext('2d').getImageData(0, 0, 320, 240).data;
    for (let i = 0; i < expected.length; ++i) if (expected[i] !== shown[i]) return i;
    return -1;
  }, png.toString('base64'));
}

// The native mchview's image of `sources` (run in `cwd`) at scale 1.
// The executable that the native mchxex makes of `args`.
function executableNatively(cwd, args) {
  const out = path.join(work, `xex-${process.hrtime.bigint()}.xex`);
  const run = runNative('mchxex', [...args, '-o', out], cwd);
  assert.equal(run.status, 0, run.messages);
  return fs.readFileSync(out);
}

function viewNatively(cwd, args) {
  const out = path.join(work, `view-${process.hrtime.bigint()}.png`);
  const run = runNative('mchview', [...args, '-o', out], cwd);
  assert.equal(run.status, 0, run.messages);
  return fs.readFileSync(out);
}

before(async () => {
  browser = await openEngine(engine, work);
  page = browser.page;
  await page.goto(pathToFileURL(pagePath).href);
  await page.waitForFunction(() => document.body.dataset.ready !== undefined, { timeout: 30000 });
});

after(async () => {
  await browser?.close();
  fs.rmSync(work, { recursive: true, force: true });
});

describe('the page', () => {
  test('a failure on a fresh page shows no picture area and no empty heading, and says why in full', async () => {
    // Before anything is chosen there is no empty picture box, and the page says its version.
    assert.equal(await page.$eval('#output', (section) => section.hidden), true);
    assert.match(await page.$eval('#version', (footer) => footer.textContent), /^mchpack, mchunpack, mchview and mchxex \d+\.\d+/);
    const empty = path.join(work, 'empty.mch');
    fs.writeFileSync(empty, '');
    assert.equal(await choose([empty]), '1');
    const native = runNative('mchunpack', ['empty.mch', 'unpacked-empty'], work);
    assert.equal(await messages(), native.messages);
    assert.equal(await outcome(), 'No picture: mchunpack stopped on empty.mch with exit status 1: mchunpack: empty.mch ' +
      'is not a file that mchpack can rebuild. Where it departs from one: file: at 0 (0x0000): expected 30833 bytes; found 0 bytes');
    // Nothing of a picture is laid out: no canvas, no zoom, no retouching notes, no heading over no files.
    const boxes = await page.evaluate(() => ['picture', 'zoom', 'notes', 'retouch', 'downloads-title'].map((id) => {
      const box = document.getElementById(id).getBoundingClientRect();
      return `${id} ${box.width}x${box.height}`;
    }));
    assert.deepEqual(boxes, ['picture 0x0', 'zoom 0x0', 'notes 0x0', 'retouch 0x0', 'downloads-title 0x0']);
    assert.equal(await page.$eval('#messages', (element) => element.getBoundingClientRect().height > 0), true);
  });

  test('converts the sample as mchpack does and draws it as mchview does', async () => {
    const dir = sample('plain');
    const files = listingsOf(dir);
    const status = await choose(files);
    const native = convertNatively(dir);
    assert.equal(status, String(native.status));
    assert.equal(await messages(), native.messages);
    assert.equal(await outcome(), 'Done: converted output.');
    const offered = await downloads();
    assert.deepEqual(Object.keys(offered).sort(), pictureFiles('output'));
    assert.ok(offered['output.mch'].equals(native.bytes), 'the .mch differs from mchpack\'s');
    const png = viewNatively(dir, ['output.mch']);
    assert.ok(offered['output.png'].equals(png), 'the preview differs from mchview\'s');
    assert.ok(offered['output.xex'].equals(executableNatively(dir, ['output.mch'])), 'the .xex differs from mchxex\'s');
    assert.equal(await canvasDiffersFrom(png), -1);

    // Pointing at a pixel of the COLOR1 bar says so, from the screen model.
    const box = await (await page.$('#picture')).boundingBox();
    await page.mouse.move(box.x + (85 * 2 + 1) * (box.width / 320), box.y + 10.5 * (box.height / 240));
    assert.equal(await page.$eval('#pixel', (element) => element.textContent),
      'x 85, y 10 (scan line 10): $46 from COLOR1');
    await page.screenshot({ path: screenshotPath, fullPage: true });
  });

  test('the picture keeps its shape, and a pointer, a tap or the arrow keys name the right pixel', async () => {
    const readout = () => page.$eval('#pixel', (element) => element.textContent);
    // The canvas's box, brought into view, and the window point at the middle of picture pixel (x, y).
    // (Its edges are kept off the window's: a point there may be rounded out of the window.)
    // (A zoomed picture scrolls in a box of the window's free height: its start or end is scrolled
    // into that box.)
    const boxOf = async (scroll) => {
      await page.$eval('#picture-scroll', (box, how) => {
        box.scrollIntoView({ block: 'nearest' });
        const to = how === 'end' ? 1e6 : how === 'start' ? 0 : null;
        if (to !== null) [box.scrollLeft, box.scrollTop] = [to, to];
      }, scroll);
      return (await page.$('#picture')).boundingBox();
    };
    const middleOf = (box, x, y) => [box.x + (x + 0.5) * (box.width / 160), box.y + (y + 0.5) * (box.height / 240)];
    const readsAt = async (box, x, y) => {
      await page.mouse.move(...middleOf(box, x, y));
      const [text, under, view] = await page.evaluate((px, py) => [document.getElementById('pixel').textContent,
        document.elementFromPoint(px, py)?.id, [innerWidth, innerHeight]], ...middleOf(box, x, y));
      return text.trim() === '' ? `nothing, at ${middleOf(box, x, y)} over ${under} in ${view}` : text;
    };
    // The browser reloads the page to take touch, so the window is set before the files are chosen.
    const resize = async (viewport) => {
      await page.setViewport(viewport);
      await page.waitForFunction(() => document.body.dataset.ready !== undefined, { timeout: 30000 });
    };
    try {
      // A phone-sized window, the picture fitted to its width.
      // (WebKitGTK's MiniBrowser makes no window narrower than 447.)
      await resize({ width: 390, height: 844, hasTouch: true });
      const phoneWidth = await page.evaluate(() => window.innerWidth);
      assert.ok(phoneWidth <= 447, phoneWidth);
      assert.equal(await choose(listingsOf(sample('sizes'))), '0');
      assert.equal(await page.$eval('#zoom', (select) => select.value), 'fit');
      let box = await boxOf('start');
      assert.ok(box.width < phoneWidth && Math.abs(box.width / box.height - 4 / 3) < 0.01, JSON.stringify(box));
      // At this size a scan line is about one CSS pixel high, and Firefox moves the mouse to whole
      // pixels, shifted by the page's scroll: the rows next to the edges are read, which a picture
      // out of place by even one row would still fail.
      assert.match(await readsAt(box, 0, 1), /^x 0, y 1 \(scan line 1\): \$/);
      box = await boxOf('end');
      assert.match(await readsAt(box, 159, 238), /^x 159, y 238 \(scan line 238\): \$/);
      // A pointer that leaves clears the readout; a tap names a pixel and keeps it.
      await page.mouse.move(1, 1);
      assert.equal(await readout(), '\u00a0');
      box = await boxOf('center');
      await page.touchscreen.tap(...middleOf(box, 85, 10));
      assert.equal(await readout(), 'x 85, y 10 (scan line 10): $46 from COLOR1');
      await page.screenshot({ path: screenshotPath.replace(/\.png$/, '-phone.png'), fullPage: true });

      // At 4 x in a wide window the picture is 1280 CSS pixels wide and scrolls.
      await resize({ width: 1280, height: 1100, hasTouch: true });
      await page.select('#zoom', '4');
      box = await boxOf('start');
      assert.equal(box.width, 1280);
      assert.equal(box.height, 960);
      assert.match(await readsAt(box, 0, 0), /^x 0, y 0 /);
      box = await boxOf('end');
      assert.match(await readsAt(box, 159, 239), /^x 159, y 239 /);

      // The arrow keys move a cursor pixel that is shown, on from the pixel tapped (85, 10), which
      // they select; at the picture's edge they stop.
      await page.mouse.move(1, 1);
      await page.focus('#picture');
      await page.keyboard.press('ArrowRight');
      assert.match(await readout(), /^x 86, y 10 /);
      await page.keyboard.press('ArrowRight');
      await page.keyboard.press('ArrowDown');
      assert.match(await readout(), /^x 87, y 11 /);
      assert.equal(await page.evaluate(() => document.body.dataset.selected), '87,11');
      assert.equal(await page.$eval('#cursor', (mark) => mark.hidden), false);
      for (let i = 0; i < 12; ++i) await page.keyboard.press('ArrowUp');
      assert.match(await readout(), /^x 87, y 0 /);
    } finally {
      await resize({ width: 1100, height: 1000 });
    }
  });

  test('takes the files under the picture\'s own names, and a second choice replaces the first', async () => {
    const dir = sample('castle', 'castle.png');
    assert.equal(await choose(listingsOf(dir, 'castle.png')), '0');
    const offered = await downloads();
    assert.deepEqual(Object.keys(offered).sort(), pictureFiles('castle'));
    const fixed = sample('castle-fixed');
    assert.ok(offered['castle.mch'].equals(convertNatively(fixed).bytes));
    // The same files chosen again are run again.
    assert.equal(await choose(listingsOf(dir, 'castle.png')), '0');
    assert.deepEqual(Object.keys(await downloads()).sort(), pictureFiles('castle'));
  });

  test('a stopped conversion shows the converter\'s message as a failure, and the picture shown stays', async () => {
    const shownBefore = await downloads();
    const dir = sample('stopped');
    fs.appendFileSync(path.join(dir, 'output.png.rp'), '\tsta NOSUCH\r\n');
    const status = await choose(listingsOf(dir));
    const native = runNative('mchpack', [], dir);
    assert.equal(status, String(native.status));
    assert.equal(await messages(), native.messages);
    assert.match(native.messages, /NOSUCH/);
    assert.equal(await outcome(), 'No picture: mchpack stopped on the listings of output: Error NOSUCH ' +
      'The picture shown before stays, with its edits.');
    assert.deepEqual(await page.$eval('#state', (element) => [element.getAttribute('role'), element.dataset.outcome]),
      ['alert', 'failure']);
    assert.deepEqual(await downloads(), shownBefore);
    assert.equal(await page.$eval('#workspace', (element) => element.hidden), false);
  });

  test('mchview\'s own warnings stand with the converter\'s messages', async () => {
    const dir = sample('overlong');
    fs.appendFileSync(path.join(dir, 'output.png.rp'), '\tsta COLBAK\r\n'.repeat(14));
    assert.equal(await choose(listingsOf(dir)), '0');
    const converted = convertNatively(dir);
    const viewed = runNative('mchview', ['-o', path.join(work, 'overlong.png'), 'output.mch'], dir);
    assert.match(viewed.messages, /scan line 239 takes more than 57 processor cycles/);
    assert.equal(await messages(), converted.messages + viewed.messages.replace(/^Drew .*\r\n/m, ''));
    assert.equal(await outcome(), 'Done: converted output. The programs\' messages are below.');

    // With two frames, mchview's messages are those of the image shown, however often it changes.
    const copy = path.join(work, 'overlong.mch');
    fs.copyFileSync(path.join(dir, 'output.mch'), copy);
    assert.equal(await choose([...listingsOf(dir), copy]), '0');
    const blended = await messages();
    assert.match(blended, /scan line 239 takes more than 57 processor cycles/);
    await page.select('#frame', 'a');
    await page.select('#frame', 'blend-yuv');
    assert.equal(await messages(), blended);
  });

  test('an .mch is unpacked as mchunpack does, or refused with its departures', async () => {
    const dir = sample('unpack');
    const native = convertNatively(dir);
    const file = path.join(work, 'picture.mch');
    fs.writeFileSync(file, native.bytes);
    assert.equal(await choose([file]), '0');
    const offered = await downloads();
    const unpacked = path.join(work, 'unpacked');
    const run = runNative('mchunpack', ['picture.mch', unpacked], work);
    assert.equal(run.status, 0);
    // mchunpack's own words, and the page's line that names the links as they are offered
    const names = ['.rp', '.rp.ini', '.pmg', '.mic'].map((ending) => `picture.png${ending}`);
    assert.equal(await messages(), run.messages.replace(unpacked, 'picture') +
      `The page offers them as ${names.slice(0, 3).join(', ')} and ${names[3]}.\r\n`);
    assert.deepEqual(Object.keys(offered).filter((name) => name.includes('.png.')).sort(), [...names].sort());
    for (const ending of ['.rp', '.rp.ini', '.pmg', '.mic']) {
      assert.ok(offered[`picture.png${ending}`].equals(fs.readFileSync(path.join(unpacked, `output.png${ending}`))),
        ending);
    }
    assert.equal(await canvasDiffersFrom(viewNatively(work, ['picture.mch'])), -1);

    const changed = Buffer.from(native.bytes);
    changed[0x7850] = 20;
    const refused = path.join(work, 'changed.mch');
    fs.writeFileSync(refused, changed);
    const status = await choose([refused]);
    const nativeRefusal = runNative('mchunpack', ['changed.mch', 'changed'], work);
    assert.equal(nativeRefusal.status, 1);
    assert.equal(status, '1');
    assert.equal(await messages(), nativeRefusal.messages);
    // The picture unpacked before stays, and its files with it.
    assert.deepEqual(await downloads(), offered);
  });

  test('two frames show their blend as mchview A B draws it, also in a palette file\'s colours', async () => {
    const first = sample('first');
    const second = sample('second');
    const listing = fs.readFileSync(path.join(second, 'output.png.rp'), 'latin1');
    fs.writeFileSync(path.join(second, 'output.png.rp'), listing.replaceAll('lda #$00', 'lda #$86'), 'latin1');
    const a = path.join(work, 'a.mch');
    fs.writeFileSync(a, convertNatively(first).bytes);
    convertNatively(second);
    // One .mch and one set of listings, named as the optimiser names them.
    const castle = path.join(work, 'b');
    fs.mkdirSync(castle);
    for (const ending of ['.rp', '.rp.ini', '.pmg', '.mic']) {
      fs.copyFileSync(path.join(second, `output.png${ending}`), path.join(castle, `b.png${ending}`));
    }
    assert.equal(await choose([a, ...listingsOf(castle, 'b.png')]), '0');
    const blend = viewNatively(work, ['a.mch', path.join(second, 'output.mch')]);
    assert.equal(await canvasDiffersFrom(blend), -1);
    assert.ok((await downloads())['a.blend.png'].equals(blend));
    // The two frames as one executable, as mchxex A B makes it, named after the first.
    assert.ok((await downloads())['a.frames.xex'].equals(executableNatively(work, ['a.mch', path.join(second, 'output.mch')])));

    const palette = Buffer.alloc(768);
    palette[0] = 0xff;
    palette[3 * 0x86 + 2] = 0xff;
    const act = path.join(work, 'red-blue.act');
    fs.writeFileSync(act, palette);
    assert.equal(await choose([a, ...listingsOf(castle, 'b.png'), act]), '0');
    assert.equal(await canvasDiffersFrom(viewNatively(work, ['--palette', act, 'a.mch',
      path.join(second, 'output.mch')])), -1);
    await page.select('#frame', 'blend-rgb');
    const rgb = viewNatively(work, ['--blend', 'rgb', '--palette', act, 'a.mch', path.join(second, 'output.mch')]);
    assert.equal(await canvasDiffersFrom(rgb), -1);
    // The preview offered is the image shown.
    let offered = await downloads();
    assert.ok(offered['a.blend.png'].equals(rgb));
    await page.select('#frame', 'a');
    const firstFrame = viewNatively(work, ['--palette', act, 'a.mch']);
    assert.equal(await canvasDiffersFrom(firstFrame), -1);
    offered = await downloads();
    assert.ok(offered['a.png'].equals(firstFrame));
    assert.equal(offered['a.blend.png'], undefined);
    await page.select('#frame', 'b');
    assert.ok((await downloads())['b.png'].equals(viewNatively(work, ['--palette', act,
      path.join(second, 'output.mch')])));
    await page.select('#frame', 'blend-yuv');

    // A palette file too short is refused with mchview's words.
    const short = path.join(work, 'short.pal');
    fs.writeFileSync(short, palette.subarray(0, 767));
    assert.equal(await choose([a, short]), '2');
    const native = runNative('mchview', ['--palette', 'short.pal', 'a.mch'], work);
    assert.equal(native.status, 2);
    assert.equal(await messages(), native.messages);
  });

  test('a folder is read as mchview DIR reads one, and names sort and stay apart as people expect', async () => {
    // A chosen folder of the four listings is a picture named as the folder. (Firefox's WebDriver
    // BiDi cannot put a folder into an input, so there only the names are tested.)
    const native = convertNatively(sample('castle-dir-native'));
    if (engine === 'chromium') {
      const dir = sample('castle-dir');
      await page.evaluate(() => delete document.body.dataset.status);
      await (await page.$('#folder')).uploadFile(dir);
      await page.waitForFunction(() => document.body.dataset.status !== undefined, { timeout: 30000 });
      assert.equal(await page.evaluate(() => document.body.dataset.status), '0');
      assert.equal(await outcome(), 'Done: converted castle-dir.');
      assert.ok((await downloads())['castle-dir.mch'].equals(native.bytes));
    }

    // Two .mch files of one name, from two folders: each frame's files say which frame they are.
    const twins = ['twin-a', 'twin-b'].map((name) => {
      const folder = path.join(work, name);
      fs.mkdirSync(folder);
      fs.writeFileSync(path.join(folder, 'castle.mch'), native.bytes);
      return path.join(folder, 'castle.mch');
    });
    assert.equal(await choose(twins), '0');
    const names = Object.keys(await downloads()).sort();
    assert.deepEqual(names, ['castle-frame1.blend.png', 'castle-frame1.frames.xex',
      ...['castle-frame1', 'castle-frame2'].flatMap((name) => pictureFiles(name)
        .filter((file) => file !== `${name}.png` && file !== `${name}.xex`))].sort());

    // Names sort as people count: frame9 is the first frame, before frame10.
    const numbered = ['frame10', 'frame9'].map((name) => {
      const file = path.join(work, `${name}.mch`);
      fs.writeFileSync(file, native.bytes);
      return file;
    });
    assert.equal(await choose(numbered), '0');
    assert.ok(Object.keys(await downloads()).includes('frame9.blend.png'));
  });

  test('a choice that fits nothing says what was expected and keeps the last picture', async () => {
    const dir = sample('incomplete');
    assert.equal(await choose(listingsOf(dir)), '0');
    const picture = await downloads();
    const png = viewNatively(dir, ['.']);
    const note = path.join(work, 'notes.txt');
    fs.writeFileSync(note, 'hello');
    assert.equal(await choose([note]), '2');
    assert.match(await outcome(), /^Not taken: Not a file of a picture: notes\.txt\. Choose the four files of a picture/);
    assert.equal(await choose(listingsOf(dir).slice(0, 3)), '2');
    assert.match(await outcome(), /^Not taken: Missing: output\.png\.mic\./);

    // A listing too large for the page's memory is refused, and the page goes on as before.
    const huge = sample('huge');
    fs.truncateSync(path.join(huge, 'output.png.rp'), 300 * 1024 * 1024);
    assert.equal(await choose(listingsOf(huge)), '2');
    assert.match(await outcome(), /^Not taken: The files chosen hold 300\.\d MiB, more than the 256\.0 MiB this page/);
    assert.deepEqual(await downloads(), picture);
    assert.equal(await canvasDiffersFrom(png), -1);
    assert.equal(await choose(listingsOf(dir)), '0');
  });

  test('one job at a time: a newer choice wins over a slow one, and Stop ends one and keeps the picture', async () => {
    const quick = sample('quick', 'quick.png');
    const slow = sample('slow', 'slow.png');
    // 200 MB of comment lines: a conversion that takes the page a while.
    const padding = Buffer.from(`; ${'x'.repeat(60)}\r\n`.repeat(1 << 16));
    const fd = fs.openSync(path.join(slow, 'slow.png.rp'), 'a');
    for (let i = 0; i < 50; ++i) fs.writeSync(fd, padding);
    fs.closeSync(fd);
    const input = await page.$('#files');
    const startSlow = async () => {
      await page.evaluate(() => delete document.body.dataset.status);
      await input.uploadFile(...listingsOf(slow, 'slow.png'));
      await page.waitForFunction(() => document.body.dataset.busy !== undefined, { timeout: 30000 });
    };

    await startSlow();
    assert.equal(await choose(listingsOf(quick, 'quick.png')), '0');
    assert.match(await outcome(), /^Done: converted quick\./);
    const offered = await downloads();
    assert.deepEqual(Object.keys(offered).sort(), pictureFiles('quick'));
    fs.renameSync(path.join(quick, 'quick.png.rp'), path.join(quick, 'output.png.rp'));
    for (const ending of ['.rp.ini', '.pmg', '.mic']) {
      fs.copyFileSync(path.join(quick, `quick.png${ending}`), path.join(quick, `output.png${ending}`));
    }
    assert.ok(offered['quick.mch'].equals(convertNatively(quick).bytes));
    // The slow one's worker is gone: nothing of it comes later.
    await new Promise((resolve) => setTimeout(resolve, 1500));
    assert.match(await outcome(), /^Done: converted quick\./);

    await startSlow();
    assert.equal(await page.$eval('#working', (element) => element.hidden), false);
    assert.equal(await page.$eval('#output', (element) => element.getAttribute('aria-busy')), 'true');
    await page.click('#stop');
    await page.waitForFunction(() => document.body.dataset.status === 'stopped', { timeout: 30000 });
    assert.equal(await outcome(), 'Stopped before the programs ended; the last picture stays.');
    assert.equal(await page.$eval('#working', (element) => element.hidden), true);
    assert.equal(await page.$eval('#output', (element) => element.getAttribute('aria-busy')), 'false');
    assert.deepEqual(await downloads(), offered);
    assert.equal(await choose(listingsOf(slow, 'slow.png')), '0');
    assert.match(await outcome(), /^Done: converted slow\./);
  });

  describe('retouching', () => {
    const endings = ['.rp', '.rp.ini', '.pmg', '.mic'];
    // The window point at the middle of picture pixel (x, y), the canvas brought into view.
    const pointAt = async (x, y) => {
      await page.$eval('#picture', (canvas) => canvas.scrollIntoView({ block: 'center' }));
      const box = await (await page.$('#picture')).boundingBox();
      return [box.x + (x + 0.5) * (box.width / 160), box.y + (y + 0.5) * (box.height / 240)];
    };
    const selectPixel = async (x, y) => {
      const [px, py] = await pointAt(x, y);
      await page.mouse.move(px, py);
      await page.mouse.down();
      await page.mouse.up();
      await page.waitForFunction((want) => document.body.dataset.selected === want, {}, `${x},${y}`);
      await page.waitForFunction(() => document.getElementById('colour-origin').textContent !== '');
      return page.$eval('#colour-origin', (element) => element.textContent);
    };
    // Waits for the edit in hand to end: the edits in effect are `count`, and the files are offered.
    const settled = async (count) => {
      await page.waitForFunction((want) => document.body.dataset.edits === want && document.body.dataset.busy === undefined,
        { timeout: 30000 }, String(count));
    };
    // The listings offered, converted and drawn by the native programs: their .mch is the one offered,
    // and their drawing is the canvas.
    const holdsAgainstNative = async (name, offered) => {
      const dir = fs.mkdtempSync(path.join(work, 'retouched-'));
      for (const ending of endings) fs.writeFileSync(path.join(dir, `output.png${ending}`), offered[`${name}.png${ending}`]);
      assert.ok(offered[`${name}.mch`].equals(convertNatively(dir).bytes));
      assert.ok(offered[`${name}.xex`].equals(executableNatively(dir, ['output.mch'])), 'the retouched .xex');
      assert.equal(await canvasDiffersFrom(viewNatively(dir, ['output.mch'])), -1);
    };
    const differences = (a, b) => {
      const at = [];
      for (let i = 0; i < Math.max(a.length, b.length); ++i) if (a[i] !== b[i]) at.push(i);
      return at;
    };

    test('a colour value and a pixel, undone and redone: the files offered are the listings with only those bytes changed', async () => {
      const dir = sample('retouch', 'retouch.png');
      const chosen = Object.fromEntries(endings.map((ending) => [ending, fs.readFileSync(path.join(dir, `retouch.png${ending}`))]));
      assert.equal(await choose(listingsOf(dir, 'retouch.png')), '0');
      await page.select('#zoom', 'fit');  // the whole picture in the window, whatever zoom came before
      let offered = await downloads();
      assert.deepEqual(Object.keys(offered).sort(), pictureFiles('retouch'));
      for (const ending of endings) assert.ok(offered[`retouch.png${ending}`].equals(chosen[ending]), ending);
      assert.equal(await page.evaluate(() => document.body.dataset.edits), '0');

      // Paint with no value chosen yet paints nothing, and says what it wants.
      const chooseFirst = 'Choose a value, 0 to 3, to paint with: Paint sets each pixel it crosses to the value chosen last.';
      const note = () => page.$eval('#colour-origin', (element) => element.textContent);
      await page.click('#paint');
      assert.equal(await note(), chooseFirst);
      await page.mouse.move(...await pointAt(40, 60));
      await page.mouse.down();
      await page.mouse.move(...await pointAt(50, 60), { steps: 4 });
      await page.mouse.up();
      assert.equal(await note(), chooseFirst);
      await page.click('#paint');
      assert.equal(await page.evaluate(() => document.body.dataset.edits), '0');
      assert.deepEqual(await downloads(), offered);

      // COLOR1 of the bar at x 85 comes from the initial-register listing's third line.
      assert.equal(await selectPixel(85, 10), 'COLOR1 has this value from line 3 of retouch.png.rp.ini: lda #$46');
      assert.deepEqual(await page.$$eval('#retouch button[data-bits]', (buttons) =>
        buttons.map((button) => [button.querySelector('.register').textContent, button.querySelector('.value').textContent,
          button.getAttribute('aria-pressed')])),
      [['COLBAK', '$0A', 'false'], ['COLOR0', '$00', 'false'], ['COLOR1', '$46', 'true'], ['COLOR2', '$C8', 'false']]);
      assert.equal(await page.$eval('#colour-value', (element) => element.value), '$46');
      // The swatch of the pixel's own value is the pixel's colour on the canvas.
      const [swatch, pixel] = await page.evaluate(() => {
        const [r, g, b] = document.getElementById('picture').getContext('2d').getImageData(171, 10, 1, 1).data;
        return [getComputedStyle(document.querySelector('#retouch button[data-bits="2"] .swatch')).backgroundColor,
          `rgb(${r}, ${g}, ${b})`];
      });
      assert.equal(swatch, pixel);
      await page.$eval('#colour-value', (element) => { element.value = ''; });
      await page.focus('#colour-value');
      await page.keyboard.type('18');
      await page.keyboard.press('Enter');
      await settled(1);
      assert.equal(await page.$eval('#colour-value', (element) => element.value), '$18');
      offered = await downloads();
      const operand = chosen['.rp.ini'].indexOf('$46');
      assert.deepEqual(differences(offered['retouch.png.rp.ini'], chosen['.rp.ini']), [operand + 1, operand + 2]);
      assert.equal(offered['retouch.png.rp.ini'].subarray(operand, operand + 3).toString(), '$18');
      await holdsAgainstNative('retouch', offered);

      // The key 0 sets the pixel to the background: one byte of the bitmap listing changes.
      await page.focus('#picture');
      await page.keyboard.press('0');
      await settled(2);
      offered = await downloads();
      assert.deepEqual(differences(offered['retouch.png.mic'], chosen['.mic']), [40 * 10 + 21]);
      assert.equal(await page.$eval('#retouch button[data-bits="0"]', (element) => element.getAttribute('aria-pressed')), 'true');
      // Again, it changes nothing, and says so.
      await page.keyboard.press('0');
      assert.equal(await note(), 'Pixel x 85, y 10 has value 0 already.');
      assert.equal(await page.evaluate(() => document.body.dataset.edits), '2');
      await page.$eval('#retouch', (element) => element.scrollIntoView({ block: 'end' }));
      await page.screenshot({ path: screenshotPath.replace(/\.png$/, '-retouch.png') });
      await holdsAgainstNative('retouch', offered);

      // Undone to the start, the files offered are the chosen ones byte for byte; then redone.
      await page.click('#undo');
      await settled(1);
      await page.focus('#picture');
      await page.keyboard.down('Control');
      await page.keyboard.press('z');
      await page.keyboard.up('Control');
      await settled(0);
      offered = await downloads();
      for (const ending of endings) assert.ok(offered[`retouch.png${ending}`].equals(chosen[ending]), ending);
      await page.keyboard.down('Control');
      await page.keyboard.press('y');
      await page.keyboard.up('Control');
      await settled(1);
      assert.equal((await downloads())['retouch.png.rp.ini'].subarray(operand, operand + 3).toString(), '$18');

      // A stroke of the paint toggle is one edit, whatever pixels it crosses; the redo is gone.
      await page.click('#retouch button[data-bits="3"]');
      await settled(2);
      await page.click('#paint');
      assert.equal(await page.$eval('#paint', (element) => element.getAttribute('aria-pressed')), 'true');
      const from = await pointAt(2, 100);
      const to = await pointAt(9, 100);
      await page.mouse.move(...from);
      await page.mouse.down();
      await page.mouse.move(...to, { steps: 8 });
      await page.mouse.up();
      await settled(3);
      await page.click('#paint');
      offered = await downloads();
      const bitsAt = (mic, x, y) => (mic[40 * y + (x >> 2)] >> (2 * (3 - (x & 3)))) & 3;
      const stroked = differences(offered['retouch.png.mic'], chosen['.mic']).filter((at) => at !== 40 * 10 + 21);
      assert.ok(stroked.every((at) => at >= 4000 && at < 4003), String(stroked));
      // (WebKitGTK's driver drops the last moves of a drag it makes up, and its release comes where
      // they stopped: there the stroke is checked as far as its moves went.)
      const reach = engine === 'webkit' ? 6 : 9;
      for (let x = 2; x <= reach; ++x) assert.equal(bitsAt(offered['retouch.png.mic'], x, 100), 3, `x ${x}`);
      for (const x of [1, 10]) assert.equal(bitsAt(offered['retouch.png.mic'], x, 100), bitsAt(chosen['.mic'], x, 100));
      assert.equal(await page.$eval('#redo', (element) => element.disabled), true);
      await holdsAgainstNative('retouch', offered);
    });

    test('a real-size listing in the optimiser\'s form is retouched as the sample is', async () => {
      const dir = sample('real', 'real.png');
      const rp = path.join(dir, 'real.png.rp');
      assert.equal(spawnSync(generator, ['optimiser-hex', '0', rp]).status, 0);
      const chosen = Object.fromEntries(endings.map((ending) => [ending, fs.readFileSync(path.join(dir, `real.png${ending}`))]));
      assert.ok(chosen['.rp'].toString().split('\n').length > 4000);
      assert.equal(await choose(listingsOf(dir, 'real.png')), '0');
      await page.select('#zoom', 'fit');
      // A pixel whose colour value a load of the raster listing gave.
      let found = null;
      for (const [x, y] of [[0, 120], [10, 50], [150, 200], [60, 5], [100, 230]]) {
        const origin = await selectPixel(x, y);
        const line = /from line (\d+) of real\.png\.rp: (.*)$/.exec(origin);
        if (line) {
          found = { x, y, line: Number(line[1]), text: line[2] };
          break;
        }
      }
      assert.ok(found, 'no pixel of the raster listing\'s loads');
      assert.equal(chosen['.rp'].toString().split(/\r?\n/)[found.line - 1].trim(), found.text);
      await page.$eval('#colour-value', (element) => { element.value = ''; });
      await page.focus('#colour-value');
      await page.keyboard.type('$2A');
      await page.keyboard.press('Enter');
      await settled(1);
      await page.focus('#picture');
      await page.keyboard.press('1');
      await settled(2);
      const offered = await downloads();
      const changedRp = differences(offered['real.png.rp'], chosen['.rp']);
      assert.ok(changedRp.length > 0 && changedRp.length <= 3 && changedRp.every((at) => at - changedRp[0] < 3), String(changedRp));
      assert.equal(offered['real.png.rp'].toString().split(/\r?\n/)[found.line - 1].includes('#$2A'), true);
      assert.deepEqual(differences(offered['real.png.mic'], chosen['.mic']), [40 * found.y + (found.x >> 2)]);
      for (const ending of ['.rp.ini', '.pmg']) assert.ok(offered[`real.png${ending}`].equals(chosen[ending]), ending);
      await holdsAgainstNative('real', offered);
    });

    test('recent pictures: a failed choice, a new one and a reload keep each picture with its edits, and two tabs keep theirs apart', async (t) => {
      const dir = sample('kept', 'kept.png');
      assert.equal(await choose(listingsOf(dir, 'kept.png')), '0');
      await selectPixel(85, 10);
      await page.click('#retouch button[data-bits="1"]');
      await settled(1);
      await selectPixel(40, 200);
      await page.click('#retouch button[data-bits="3"]');
      await settled(2);
      const before = await downloads();
      const storage = await page.evaluate(() => document.body.dataset.storage);
      t.diagnostic(`storage for the page: ${storage}`);
      if (storage === 'none') {
        assert.match(await page.$eval('#storage', (element) => element.textContent), /Edits last only until it is closed/);
        return;
      }
      assert.equal(storage, 'kept');
      // A choice that gives no picture leaves the picture and its edits.
      const broken = sample('kept-broken');
      fs.appendFileSync(path.join(broken, 'output.png.rp'), '\tsta NOSUCH\r\n');
      await choose(listingsOf(broken));
      assert.equal(await page.evaluate(() => document.body.dataset.edits), '2');
      assert.deepEqual(await downloads(), before);
      const keptId = await page.$eval('#recent li[aria-current="true"]', (item) => item.dataset.picture);
      await page.waitForFunction((id) => document.querySelector(`#recent li[data-picture="${id}"]`)?.dataset.edits === '2', {}, keptId);
      // The same files chosen again are a new picture; the one with edits stays in the list.
      assert.equal(await choose(listingsOf(dir, 'kept.png')), '0');
      assert.equal(await page.evaluate(() => document.body.dataset.edits), '0');
      await settled(0);
      assert.equal(await page.$eval(`#recent li[data-picture="${keptId}"]`, (item) => [item.dataset.edits, item.getAttribute('aria-current')].join()), '2,');
      // Across a reload, the picture with edits opens from the list with them.
      await page.$eval('#downloads', (element) => element.dispatchEvent(new Event('click')));
      await page.goto(pathToFileURL(pagePath).href);
      await page.waitForFunction(() => /^Brought back: kept, with 0 edits/.test(document.getElementById('state').textContent), { timeout: 30000 });
      await page.waitForFunction((id) => document.querySelector(`#recent li[data-picture="${id}"] button[data-action="open"]`), {}, keptId);
      await settled(0);
      // (The list is drawn anew as pictures are kept: its buttons are pressed where they are found.)
      const press = (tab, action) => tab.$eval(`#recent li[data-picture="${keptId}"] button[data-action="${action}"]`,
        (button) => button.click());
      await press(page, 'open');
      await page.waitForFunction(() => /^Opened: kept, with 2 edits, as it was left\.$/.test(document.getElementById('state').textContent),
        { timeout: 30000, polling: 100 });
      await settled(2);
      assert.deepEqual(await downloads(), before);

      // A second tab does not take the picture this one shows: opened there, it is a copy.
      if (browser.openTab) {
        const second = await browser.openTab();
        await second.goto(pathToFileURL(pagePath).href);
        // (A tab in the background draws no frames: the first one is waited on by the clock.)
        const waits = { timeout: 30000, polling: 100 };
        await second.waitForFunction((id) => document.querySelector(`#recent li[data-picture="${id}"]`), waits, keptId);
        await second.waitForFunction(() => document.body.dataset.status !== undefined && document.body.dataset.busy === undefined
          && document.body.dataset.edits !== undefined, waits);
        assert.notEqual(await second.evaluate(() => document.querySelector('#recent li[aria-current="true"]')?.dataset.picture), keptId);
        await press(second, 'open');
        await second.waitForFunction(() => /^Opened a copy of kept, with 2 edits: another tab shows/.test(document.getElementById('state').textContent), waits);
        await second.waitForFunction((id) => {
          const current = document.querySelector('#recent li[aria-current="true"]');
          return current && current.dataset.picture !== id && current.dataset.edits === '2';
        }, waits, keptId);
        // The copy says it is one, in either tab's list; the picture itself does not.
        assert.match(await second.evaluate(() => document.querySelector('#recent li[aria-current="true"] span').textContent),
          /^kept \(a copy\), 2 edits \(shown\)$/);
        assert.match(await second.evaluate((id) => document.querySelector(`#recent li[data-picture="${id}"] span`).textContent, keptId),
          /^kept, 2 edits$/);
        await second.close();
        await page.bringToFront();
      } else {
        t.diagnostic('the engine\'s driver opens no second tab');
      }
      assert.equal(await page.$eval(`#recent li[data-picture="${keptId}"]`, (item) => item.getAttribute('aria-current')), 'true');

      // Storage that refuses to keep more: the page says so and the edit is made all the same.
      await page.evaluate(() => {
        IDBObjectStore.prototype.put = () => { throw new DOMException('The quota has been exceeded.', 'QuotaExceededError'); };
      });
      await page.click('#undo');
      await settled(1);
      await page.waitForFunction(() => /^Not kept: This browser refused to keep the picture \(The quota has been exceeded\)/.test(document.getElementById('state').textContent));
      assert.equal(await page.$eval('#state', (element) => element.dataset.outcome), 'failure');
      // The list stays, so that room can be freed; another choice asks before it drops the edits
      // that nothing holds, and keeping them keeps the picture as it is.
      assert.equal(await page.evaluate(() => document.body.dataset.storage), 'full');
      assert.equal(await page.$eval('#recent-section', (section) => section.hidden), false);
      await page.evaluate(() => delete document.body.dataset.status);
      await (await page.$('#files')).uploadFile(...listingsOf(sample('other', 'other.png'), 'other.png'));
      await page.waitForFunction(() => document.getElementById('ask-drop').open);
      assert.match(await page.$eval('#ask-drop p', (element) => element.textContent), /^The picture shown has 1 edit that this browser has not kept/);
      await page.click('#keep-working');
      await page.waitForFunction(() => document.body.dataset.status === 'kept');
      assert.equal(await page.evaluate(() => document.body.dataset.edits), '1');
      assert.match(await outcome(), /^Kept working: the picture shown stays, with its edits/);
      await page.click('#redo');
      await settled(2);

      // Forgotten, it is gone from the list and no reload brings it back. (The files saved, leaving
      // asks nothing, though the store no longer holds the last edit.)
      await page.$eval('#downloads', (element) => element.dispatchEvent(new Event('click')));
      await page.goto(pathToFileURL(pagePath).href);
      await page.waitForFunction((id) => document.querySelector(`#recent li[data-picture="${id}"] button[data-action="forget"]`), { timeout: 30000 }, keptId);
      await page.waitForFunction(() => document.body.dataset.status !== undefined, { timeout: 30000 });
      await settled(2);
      await press(page, 'forget');
      await page.waitForFunction((id) => !document.querySelector(`#recent li[data-picture="${id}"]`), {}, keptId);
      await page.waitForFunction(() => document.body.dataset.busy === undefined, { timeout: 30000 });
      // A Forget can be taken back: the picture returns to the list with its edits.
      assert.equal(await page.$eval('#forgotten span', (element) => element.textContent), 'Forgotten: kept, with 2 edits.');
      await page.click('#unforget');
      await page.waitForFunction((id) => document.querySelector(`#recent li[data-picture="${id}"][data-edits="2"]`), { timeout: 30000 }, keptId);
      assert.equal(await page.$eval('#forgotten', (element) => element.hidden), true);
      await press(page, 'forget');
      await page.waitForFunction((id) => !document.querySelector(`#recent li[data-picture="${id}"]`), {}, keptId);
      await page.waitForFunction(() => document.body.dataset.busy === undefined, { timeout: 30000 });
      await page.goto(pathToFileURL(pagePath).href);
      await page.waitForFunction(() => document.body.dataset.ready !== undefined, { timeout: 30000 });
      await new Promise((resolve) => setTimeout(resolve, 500));
      assert.equal(await page.evaluate((id) => document.querySelector(`#recent li[data-picture="${id}"]`), keptId), null);
    });

    test('an .mch is retouched through its listings, and a value no load gave is left alone', async () => {
      const dir = sample('retouch-mch');
      const file = path.join(work, 'bars.mch');
      fs.writeFileSync(file, convertNatively(dir).bytes);
      assert.equal(await choose([file]), '0');
      await selectPixel(85, 10);
      await page.click('#retouch button[data-bits="2"]');
      await page.click('#retouch button[data-bits="0"]');
      await settled(1);
      const offered = await downloads();
      assert.deepEqual(Object.keys(offered).sort(), pictureFiles('bars'));
      await holdsAgainstNative('bars', offered);

      // Without its store of COLOR1, the initial-register listing leaves COLOR1 as no load gave it.
      const bare = sample('retouch-bare');
      const init = path.join(bare, 'output.png.rp.ini');
      fs.writeFileSync(init, fs.readFileSync(init, 'latin1').replace(/\tlda #\$46\r?\n\tsta COLOR1\r?\n/, ''));
      assert.doesNotMatch(fs.readFileSync(init, 'latin1'), /COLOR1/);
      assert.equal(await choose(listingsOf(bare)), '0');
      assert.match(await selectPixel(85, 10), /^COLOR1 was not set by a load here/);
      await page.$eval('#colour-value', (element) => { element.value = ''; });
      await page.focus('#colour-value');
      await page.keyboard.type('$12');
      await page.keyboard.press('Enter');
      await page.waitForFunction(() => /^No load gave this value/.test(document.getElementById('colour-origin').textContent));
      assert.equal(await page.evaluate(() => document.body.dataset.edits), '0');
    });

    // The boxes that retouching needs at once: inside the window, each the element found at its own
    // middle (nothing lies over it), the page not scrolled.
    // (`more`: the further elements that must be in view; the palette's value, by default.)
    const workspaceBoxes = (more = ['palette value']) => page.evaluate((further) => {
      const selected = document.querySelector('#palette button[aria-pressed="true"]');
      const wanted = ['#picture', ...[0, 1, 2, 3].map((b) => `#retouch button[data-bits="${b}"]`), '#colour-value', '#undo', '#redo',
        ...further.filter((name) => name !== 'palette value')];
      const elements = [...wanted.map((selector) => [selector, document.querySelector(selector)]),
        ...(further.includes('palette value') ? [['palette value', selected]] : [])];
      return {
        scrolled: window.scrollY,
        out: elements.filter(([, element]) => {
          if (!element) return true;
          const box = element.getBoundingClientRect();
          const inside = box.left >= 0 && box.top >= 0 && box.right <= window.innerWidth + 0.5 && box.bottom <= window.innerHeight + 0.5;
          const under = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
          return !inside || !(under === element || element.contains(under));
        }).map(([name, element]) => `${name} ${JSON.stringify(element?.getBoundingClientRect())}`),
      };
    }, more);

    test('a workspace: at 1440 x 900 and at a phone\'s size the whole picture and its tools are in view at once', async () => {
      const dir = sample('workspace', 'workspace.png');
      try {
        await page.setViewport({ width: 1440, height: 900 });
        assert.equal(await choose(listingsOf(dir, 'workspace.png')), '0');
        await page.select('#zoom', 'fit');
        await page.evaluate(() => window.scrollTo(0, 0));
        await selectPixel(85, 10);
        await page.evaluate(() => window.scrollTo(0, 0));
        assert.deepEqual(await workspaceBoxes(), { scrolled: 0, out: [] });
        const wide = await (await page.$('#picture')).boundingBox();
        assert.ok(wide.width > 800, JSON.stringify(wide));
        await page.screenshot({ path: screenshotPath.replace(/\.png$/, '-workspace.png') });
        // At a laptop's width the tools' column holds all that stands in it: the palette's last
        // column and the worst lines once ran past its edge and the window's.
        await page.setViewport({ width: 1100, height: 800 });
        await new Promise((resolve) => setTimeout(resolve, 300));
        assert.deepEqual(await page.evaluate(() => {
          const column = document.getElementById('retouch').getBoundingClientRect();
          return [...document.querySelectorAll('#retouch *, #comparison *')].filter((element) => {
            const box = element.getBoundingClientRect();
            return box.width > 0 && (box.right > column.right + 0.5 || box.right > window.innerWidth);
          }).map((element) => `${element.tagName} ${element.getAttribute('aria-label') || element.id || element.textContent.slice(0, 20)}`);
        }), []);

        await page.setViewport({ width: 390, height: 844, hasTouch: true });
        await page.waitForFunction(() => document.body.dataset.ready !== undefined, { timeout: 30000 });
        assert.equal(await choose(listingsOf(dir, 'workspace.png')), '0');
        await page.evaluate(() => window.scrollTo(0, 0));
        const box = await (await page.$('#picture')).boundingBox();
        await page.touchscreen.tap(box.x + (85.5 * box.width) / 160, box.y + (10.5 * box.height) / 240);
        await page.waitForFunction(() => document.body.dataset.selected === '85,10');
        await page.waitForFunction(() => document.querySelector('#palette button[aria-pressed="true"]'));
        await page.evaluate(() => window.scrollTo(0, 0));
        // The picture has the window's width, nearly; it, its tools, the readout and the colour's note
        // are in view, over the bar; the palette is in the drawer the bar opens.
        const phone = await (await page.$('#picture')).boundingBox();
        await page.screenshot({ path: screenshotPath.replace(/\.png$/, '-workspace-phone.png') });
        assert.ok(phone.width >= 360, JSON.stringify(phone));
        assert.deepEqual(await workspaceBoxes(['#pixel', '#colour-origin']), { scrolled: 0, out: [] });
        assert.equal(await page.$eval('#palette', (palette) => palette.getBoundingClientRect().height), 0);
        const drawer = await (await page.$('#palette-open')).boundingBox();
        await page.touchscreen.tap(drawer.x + drawer.width / 2, drawer.y + drawer.height / 2);
        await page.waitForFunction(() => document.getElementById('palette-open').getAttribute('aria-expanded') === 'true');
        assert.equal(await page.evaluate(() => {
          const value = document.querySelector('#palette button[aria-pressed="true"]');
          const at = value.getBoundingClientRect();
          const under = document.elementFromPoint(at.left + at.width / 2, at.top + at.height / 2);
          return at.top >= 0 && at.bottom <= window.innerHeight && (under === value || value.contains(under));
        }), true);
        await page.screenshot({ path: screenshotPath.replace(/\.png$/, '-workspace-phone.png') });
        await page.touchscreen.tap(drawer.x + drawer.width / 2, drawer.y + drawer.height / 2);
      } finally {
        await page.setViewport({ width: 1100, height: 1000 });
        await page.waitForFunction(() => document.body.dataset.ready !== undefined, { timeout: 30000 });
      }
    });

    test('the picture stays drawn as the window is resized (WebKitGTK showed it black after two)', async () => {
      const dir = sample('resized', 'resized.png');
      try {
        assert.equal(await choose(listingsOf(dir, 'resized.png')), '0');
        for (const [width, height] of [[800, 700], [1300, 900], [900, 800]]) {
          await page.setViewport({ width, height });
          await new Promise((resolve) => setTimeout(resolve, 500));
        }
        await page.evaluate(() => window.scrollTo(0, 0));
        const shot = path.join(work, 'resized-screen.png');
        await page.screenshot({ path: shot });
        // The screenshot read back in the page: the colour at four fifths across the picture, half
        // way down, where the sample is green.
        const seen = await page.evaluate(async (base64) => {
          const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
          const bitmap = await createImageBitmap(new Blob([bytes], { type: 'image/png' }));
          const scale = bitmap.width / window.innerWidth;
          const box = document.getElementById('picture').getBoundingClientRect();
          const canvas = document.createElement('canvas');
          [canvas.width, canvas.height] = [bitmap.width, bitmap.height];
          const draw = canvas.getContext('2d');
          draw.drawImage(bitmap, 0, 0);
          return [...draw.getImageData(Math.round((box.left + box.width * 0.8) * scale), Math.round((box.top + box.height / 2) * scale), 1, 1).data];
        }, fs.readFileSync(shot).toString('base64'));
        assert.ok(seen[1] > 100 && seen[0] < seen[1], `the screen shows rgba(${seen})`);
      } finally {
        await page.setViewport({ width: 1100, height: 1000 });
      }
    });

    test('nothing jumps: the picture keeps its box to 1 px across choose, select, edit, compare and a failed choice', async () => {
      const dir = sample('steady', 'steady.png');
      const image = await drawnImage('steady-source.png', 'image/png');
      const empty = path.join(work, 'steady-empty.mch');
      fs.writeFileSync(empty, '');
      for (const [width, height] of [[1440, 900], [390, 844]]) {
        try {
          await page.setViewport({ width, height });
          assert.equal(await choose([...listingsOf(dir, 'steady.png'), image]), '0');
          await page.select('#zoom', 'fit');
          await page.evaluate(() => window.scrollTo(0, 0));
          const boxOf = async (step) => ({ step, ...(await (await page.$('#picture')).boundingBox()) });
          const boxes = [await boxOf('chosen')];
          await selectPixel(30, 40);
          await page.evaluate(() => window.scrollTo(0, 0));
          boxes.push(await boxOf('selected'));
          for (const key of ['0', '1']) {
            await page.keyboard.press(key);
            await page.waitForFunction(() => document.body.dataset.busy === undefined);
          }
          boxes.push(await boxOf('edited'));
          await page.select('#view', 'compare');
          boxes.push(await boxOf('compared'));
          await page.select('#view', 'picture');
          assert.equal(await choose([empty]), '1');
          await page.evaluate(() => window.scrollTo(0, 0));
          boxes.push(await boxOf('failed'));
          const moved = boxes.filter((box) => ['x', 'y', 'width', 'height'].some((side) => Math.abs(box[side] - boxes[0][side]) > 1));
          assert.deepEqual(moved, [], `at ${width} x ${height}: ${JSON.stringify(boxes)}`);
          if (width === 1440) {
            await page.screenshot({ path: screenshotPath.replace(/\.png$/, '-source.png') });
            // The source's figures, legend and worst lines stand in view beside the picture.
            const below = await page.evaluate(() => ['difference', 'legend', 'worst-lines'].map((id) => {
              const box = document.getElementById(id).getBoundingClientRect();
              return box.bottom <= window.innerHeight + 0.5 && box.height > 0 ? null : `${id} ${JSON.stringify(box)}`;
            }).filter(Boolean));
            assert.deepEqual(below, []);
          }
        } finally {
          await page.setViewport({ width: 1100, height: 1000 });
        }
      }
    });

    test('keys move the cursor by one or 8 pixels and to a line\'s ends, and the zoomed view follows it', async () => {
      const dir = sample('keys', 'keys.png');
      assert.equal(await choose(listingsOf(dir, 'keys.png')), '0');
      await page.select('#zoom', 'fit');
      await selectPixel(20, 30);
      await page.select('#zoom', '4');
      await page.focus('#picture');
      const press = async (key, shift = false) => {
        if (shift) await page.keyboard.down('Shift');
        await page.keyboard.press(key);
        if (shift) await page.keyboard.up('Shift');
        return page.evaluate(() => document.body.dataset.selected);
      };
      assert.equal(await press('ArrowRight'), '21,30');
      assert.equal(await press('ArrowRight', true), '29,30');
      assert.equal(await press('ArrowDown', true), '29,38');
      assert.equal(await press('End'), '159,38');
      // The cursor, at the line's far end of a picture 1280 pixels wide, is in the scroll box's view.
      const inView = () => page.evaluate(() => {
        const view = document.getElementById('picture-scroll').getBoundingClientRect();
        const mark = document.getElementById('cursor').getBoundingClientRect();
        // (to the nearest pixel: the box's edge may fall between two)
        return mark.left >= view.left - 1 && mark.right <= view.right + 1 && mark.top >= view.top - 1 && mark.bottom <= view.bottom + 1;
      });
      assert.equal(await inView(), true);
      // The cursor covers nothing of its pixel: its box is the pixel's (8 x 4 CSS pixels at 4 x), and
      // its ring lies outside it.
      assert.deepEqual(await page.$eval('#cursor', (mark) => {
        const box = mark.getBoundingClientRect();
        const style = getComputedStyle(mark);
        return [Math.round(box.width), Math.round(box.height), style.borderTopWidth, style.backgroundColor,
          style.boxShadow.includes('2px') && style.boxShadow.includes('3px')];
      }), [8, 4, '0px', 'rgba(0, 0, 0, 0)', true]);
      assert.equal(await press('Home'), '0,38');
      assert.equal(await inView(), true);
      // + and - zoom, around the cursor.
      const width = () => page.$eval('#picture', (canvas) => canvas.getBoundingClientRect().width);
      await press('-');
      assert.ok(await width() < 1280);
      await press('+');
      assert.ok(Math.abs(await width() - 1280) < 2, String(await width()));
      // Every zoom offered applies, below fit too, and - goes below fit, to 1 x at the least; Zoom
      // offers no choice without a name.
      await page.select('#zoom', 'fit');
      const fitWidth = await width();
      assert.ok(fitWidth > 320, String(fitWidth));
      for (const factor of ['1', '2', '3', '4']) {
        await page.select('#zoom', factor);
        assert.equal(await page.$eval('#zoom', (select) => select.value), factor);
        assert.ok(Math.abs(await width() - 320 * Number(factor)) < 2, `${factor}: ${await width()}`);
      }
      await page.select('#zoom', 'fit');
      await page.focus('#picture');
      await press('-');
      assert.ok(await width() < fitWidth - 2, `${await width()} < ${fitWidth}`);
      for (let i = 0; i < 12; ++i) await press('-');
      assert.ok(Math.abs(await width() - 320) < 2, String(await width()));
      assert.deepEqual(await page.$$eval('#zoom option', (options) => options.filter((o) => o.textContent.trim() === '').length), 0);
      await page.select('#zoom', 'fit');
    });

    test('at a phone\'s size a finger pans a zoomed picture, two fingers pinch it, and a held finger shows a loupe', async (t) => {
      if (!page.touchscreen.touchStart) {
        t.diagnostic('the engine\'s driver moves no finger');
        return;
      }
      const dir = sample('fingers', 'fingers.png');
      try {
        await page.setViewport({ width: 390, height: 844, hasTouch: true });
        await page.waitForFunction(() => document.body.dataset.ready !== undefined, { timeout: 30000 });
        assert.equal(await choose(listingsOf(dir, 'fingers.png')), '0');
        await page.select('#zoom', '4');
        await page.evaluate(() => window.scrollTo(0, 0));
        const view = await (await page.$('#picture-scroll')).boundingBox();
        const [cx, cy] = [view.x + view.width / 2, view.y + Math.min(view.height, 300) / 2];
        const scrolled = () => page.$eval('#picture-scroll', (box) => [box.scrollLeft, box.scrollTop]);
        const [left, top] = await scrolled();
        await page.touchscreen.touchStart(cx, cy);
        for (let i = 1; i <= 5; ++i) await page.touchscreen.touchMove(cx - 20 * i, cy - 10 * i);
        await page.touchscreen.touchEnd();
        const [panLeft, panTop] = await scrolled();
        assert.ok(panLeft - left > 80 && panTop - top > 30, `${left},${top} -> ${panLeft},${panTop}`);
        assert.equal(await page.evaluate(() => document.body.dataset.selected), undefined, 'a pan selects nothing');

        // A finger held still shows the loupe with the pixel under it; let go, it selects that pixel.
        await page.touchscreen.touchStart(cx, cy);
        await page.waitForFunction(() => !document.getElementById('loupe').hidden, { timeout: 5000 });
        const under = await page.$eval('#loupe', (loupe) => loupe.dataset.pixel);
        const loupe = await (await page.$('#loupe')).boundingBox();
        assert.ok(loupe.y + loupe.height <= cy, 'the loupe stands above the finger');
        await page.touchscreen.touchEnd();
        await page.waitForFunction((want) => document.body.dataset.selected === want, {}, under);
        assert.equal(await page.$eval('#loupe', (element) => element.hidden), true);

        // Two fingers spread apart zoom in around their middle (Chromium's driver moves two).
        if (engine === 'chromium') {
          const session = await page.createCDPSession();
          const touch = (type, points) => session.send('Input.dispatchTouchEvent', { type, touchPoints: points });
          await page.select('#zoom', '2');
          const before = await page.$eval('#picture', (canvas) => canvas.getBoundingClientRect().width);
          await touch('touchStart', [{ x: cx - 20, y: cy, id: 1 }, { x: cx + 20, y: cy, id: 2 }]);
          for (let i = 1; i <= 5; ++i) await touch('touchMove', [{ x: cx - 20 - 8 * i, y: cy, id: 1 }, { x: cx + 20 + 8 * i, y: cy, id: 2 }]);
          await touch('touchEnd', []);
          const after = await page.$eval('#picture', (canvas) => canvas.getBoundingClientRect().width);
          assert.ok(after > before * 1.6, `${before} -> ${after}`);
          assert.equal(await page.$eval('#zoom', (select) => select.value), 'custom');
        }
      } finally {
        await page.setViewport({ width: 1100, height: 1000 });
        await page.waitForFunction(() => document.body.dataset.ready !== undefined, { timeout: 30000 });
      }
    });

    describe('against the source', () => {
      // What the native mchview prints of the listings in `dir` against `image`, beside it in `work`.
      const nativeFigures = (dir, image) => {
        const run = runNative('mchview', ['--force', '--source', path.basename(image), dir, '-o', path.join(work, 'native.png')], work);
        assert.equal(run.status, 0, run.messages);
        return run.messages.split('\r\n').filter((line) => /^(Difference|Scan lines)/.test(line)).join('\n');
      };
      const figures = () => page.$eval('#difference', (element) => [element.textContent, element.dataset.mean, element.dataset.largest]);

      test('a PNG and a JPEG source give mchview\'s figures and map, in four views', async () => {
        const dir = sample('compared', 'compared.png');
        for (const [name, type] of [['gradient.png', 'image/png'], ['gradient.jpg', 'image/jpeg']]) {
          const image = await drawnImage(name, type);
          assert.equal(await choose([...listingsOf(dir, 'compared.png'), image]), '0', await outcome());
          fs.mkdirSync(path.join(work, 'compared-native'), { recursive: true });
          for (const ending of endings) fs.copyFileSync(path.join(dir, `compared.png${ending}`), path.join(work, 'compared-native', `output.png${ending}`));
          const native = nativeFigures(path.join(work, 'compared-native'), image);
          const [text, mean, largest] = await figures();
          assert.equal(text, native, name);
          assert.equal(`Difference from ${name} (CIEDE2000): mean ${mean}, largest ${largest}`, native.split('\n')[0]);
          // The map view is mchview's map; the page offers it too.
          await page.select('#view', 'difference');
          assert.equal(await canvasDiffersFrom(fs.readFileSync(path.join(work, 'native.difference.png'))), -1, name);
          assert.ok((await downloads())['compared.difference.png'].equals(fs.readFileSync(path.join(work, 'native.difference.png'))));
        }
        // The comparison shows the source up to the slider's share and the picture after it.
        await page.select('#view', 'source');
        const source = await page.$eval('#picture', (canvas) => [...canvas.getContext('2d').getImageData(0, 0, 320, 240).data]);
        await page.select('#view', 'compare');
        assert.equal(await page.$eval('#compare', (element) => element.closest('label').hidden), false);
        const slide = (share) => page.$eval('#compare', (element, value) => {
          element.value = String(value);
          element.dispatchEvent(new Event('input'));
        }, share);
        await slide(0);
        assert.equal(await canvasDiffersFrom(viewNatively(path.join(work, 'compared-native'), ['.'])), -1);
        await slide(100);
        assert.deepEqual(await page.$eval('#picture', (canvas) => [...canvas.getContext('2d').getImageData(0, 0, 320, 240).data]), source);
        await slide(50);
        await page.$eval('#workspace', (element) => element.scrollIntoView());
        await page.screenshot({ path: screenshotPath.replace(/\.png$/, '-compare.png') });
        const row = await page.$eval('#picture', (canvas) => [...canvas.getContext('2d').getImageData(0, 120, 320, 1).data]);
        assert.deepEqual(row.slice(0, 160 * 4), source.slice(120 * 1280, 120 * 1280 + 160 * 4));
        await page.select('#view', 'picture');
        assert.equal(await page.$eval('#compare', (element) => element.closest('label').hidden), true);

        // A line of the worst: pressing it selects the pixel of that line that differs most.
        const worst = await page.$eval('#worst-lines button', (button) => Number(button.dataset.line));
        assert.equal(worst, Number(/most: (\d+) /.exec((await figures())[0])[1]));
        await page.$eval('#worst-lines button', (button) => button.click());
        await page.waitForFunction((line) => document.body.dataset.selected?.endsWith(`,${line}`), {}, worst);
        assert.match(await page.$eval('#pixel', (element) => element.textContent), new RegExp(`^x \\d+, y ${worst} .*source rgb\\(\\d+, \\d+, \\d+\\), difference \\d+\\.\\d\\d`));
        assert.equal(await page.$eval('#line-bars', (bars) => bars.hidden), false);
      });

      test('use the source\'s colour makes the nearest value an edit, as typing it does, and the figures fall', async () => {
        const dir = sample('nearest', 'nearest.png');
        assert.equal(await choose(listingsOf(dir, 'nearest.png')), '0');
        // The source: the picture itself, but with the colour of the bar at x 85 ($46) as $18's.
        const want = await page.$eval('#palette button[data-value="$18"]', (button) => getComputedStyle(button).backgroundColor);
        const base64 = await page.evaluate((replacement) => {
          const [r, g, b] = replacement.match(/\d+/g).map(Number);
          const picture = document.getElementById('picture');
          const pixels = picture.getContext('2d').getImageData(0, 0, 320, 240);
          const [r0, g0, b0] = pixels.data.slice((10 * 320 + 171) * 4, (10 * 320 + 171) * 4 + 3);
          for (let i = 0; i < pixels.data.length; i += 4) {
            if (pixels.data[i] === r0 && pixels.data[i + 1] === g0 && pixels.data[i + 2] === b0) pixels.data.set([r, g, b], i);
          }
          const canvas = document.createElement('canvas');
          [canvas.width, canvas.height] = [320, 240];
          canvas.getContext('2d').putImageData(pixels, 0, 0);
          return canvas.toDataURL('image/png').split(',')[1];
        }, want);
        const image = path.join(work, 'nearest-source.png');
        fs.writeFileSync(image, Buffer.from(base64, 'base64'));
        assert.equal(await choose([...listingsOf(dir, 'nearest.png'), image]), '0');
        // A source of the preview's own size is shown as it is: every pixel pair of it is one colour.
        await page.select('#view', 'source');
        assert.equal(await canvasDiffersFrom(fs.readFileSync(image)), -1);
        await page.select('#view', 'picture');
        const before = Number((await figures())[1]);
        assert.ok(before > 0);
        assert.equal(await selectPixel(85, 10), 'COLOR1 has this value from line 3 of nearest.png.rp.ini: lda #$46');
        await page.waitForFunction(() => !document.getElementById('use-source').disabled);
        assert.equal(await page.$eval('#use-source .value', (element) => element.textContent), '$18');
        assert.match(await page.$eval('#pixel', (element) => element.textContent), /, nearest \$18$/);
        await page.click('#use-source');
        await settled(1);
        const byButton = await downloads();
        assert.equal(await page.$eval('#colour-value', (element) => element.value), '$18');
        const after = Number((await figures())[1]);
        assert.ok(after < before, `${after} < ${before}`);
        // The same edit as typing the value: undone, then typed, the files are the same.
        await page.click('#undo');
        await settled(0);
        assert.equal(Number((await figures())[1]), before);
        await page.$eval('#colour-value', (element) => { element.value = ''; });
        await page.focus('#colour-value');
        await page.keyboard.type('$18');
        await page.keyboard.press('Enter');
        await settled(1);
        assert.deepEqual(await downloads(), byButton);
        // And the same edit as the palette's button of the value.
        await page.click('#undo');
        await settled(0);
        assert.equal(await page.$eval('#palette button[data-value="$46"]', (button) => button.getAttribute('aria-pressed')), 'true');
        await page.click('#palette button[data-value="$18"]');
        await settled(1);
        assert.deepEqual(await downloads(), byButton);
        assert.equal(await page.$eval('#palette button[data-value="$18"]', (button) => button.getAttribute('aria-pressed')), 'true');
        // And by the keys: the palette is one Tab stop, the pixel's own value; the arrows walk its
        // grid (a column a hue, a row a luminance), Enter takes the colour, Tab leaves.
        await page.click('#undo');
        await settled(0);
        const stops = () => page.$$eval('#palette button', (buttons) =>
          buttons.filter((button) => button.tabIndex === 0).map((button) => button.dataset.value));
        assert.deepEqual(await stops(), ['$46']);
        await page.focus('#palette button[data-value="$46"]');
        for (const key of ['ArrowLeft', 'ArrowLeft', 'ArrowLeft', 'ArrowDown', 'ArrowUp', 'ArrowDown']) await page.keyboard.press(key);
        assert.equal(await page.evaluate(() => document.activeElement.dataset.value), '$18');
        assert.deepEqual(await stops(), ['$18']);
        // Its focus ring stands out from the darkest colour and from the lightest.
        const ring = await page.$eval('#palette button[data-value="$18"]', (button) => getComputedStyle(button).boxShadow);
        assert.match(ring, /4px/);
        await page.keyboard.press('Enter');
        await settled(1);
        assert.deepEqual(await downloads(), byButton);
        await page.focus('#palette button[data-value="$18"]');
        await page.keyboard.press('Tab');
        assert.equal(await page.evaluate(() => document.activeElement.closest('#palette')), null);
      });

      test('an image that cannot be read is refused with mchview\'s reason', async () => {
        const dir = sample('unreadable', 'unreadable.png');
        const broken = path.join(work, 'broken.png');
        fs.writeFileSync(broken, Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), Buffer.alloc(30, 7)]));
        assert.equal(await choose([...listingsOf(dir, 'unreadable.png'), broken]), '2');
        const run = runNative('mchview', ['--source', 'broken.png', dir, '-o', path.join(work, 'never.png')], work);
        assert.equal(run.status, 2);
        assert.equal(await outcome(), `No picture: ${run.messages.trim().replace(/^mchview: /, '')}. ` +
          'The picture shown before stays, with its edits.');
      });
    });
  });

  describe('making a picture from an image', () => {
    const endings = ['.rp', '.rp.ini', '.pmg', '.mic'];
    // The image as a file beside the native programs' runs, and mchopt's own run of it.
    const madeNatively = (image, args) => {
      const dir = path.join(work, `native-made-${process.hrtime.bigint()}`);
      const run = runNative('mchopt', [...args, '-o', dir, path.basename(image)], work);
      assert.equal(run.status, 0, run.messages);
      return { dir, messages: run.messages };
    };
    const making = () => page.$eval('#making', (panel) => ({ ...panel.dataset, hidden: panel.hidden }));
    const chooseImage = async (image, settings, palette = null) => {
      await page.evaluate((given) => {
        for (const key of ['makeBudget', 'makeSeed', 'makeWorkers']) delete document.body.dataset[key];
        Object.assign(document.body.dataset, given);
      }, settings);
      assert.equal(await choose(palette ? [image, palette] : [image]), '0', await outcome());
      assert.equal((await making()).hidden, false);
    };
    const make = async () => {
      await page.evaluate(() => delete document.body.dataset.status);
      await page.click('#make');
    };
    const madeFiles = async () => {
      await page.waitForFunction(() => document.body.dataset.status !== undefined && document.body.dataset.shown !== undefined,
        { timeout: 60000 });
      return downloads();
    };

    test('makes the files that mchopt makes with the same seed and count, on one worker and on three, in a palette', async () => {
      const image = await drawnImage('made.png', 'image/png');
      // A palette of warm colours, as an .act file.
      const warm = Buffer.alloc(768);
      for (let i = 0; i < 256; ++i) [warm[3 * i], warm[3 * i + 1], warm[3 * i + 2]] = [i, Math.floor(i * 0.7), Math.floor(i * 0.4)];
      const act = path.join(work, 'warm.act');
      fs.writeFileSync(act, warm);
      for (const [workers, budget, seed, dither, palette] of [[1, 400000, 5, 'none', null], [3, 900000, 2, 'none', null],
        [2, 300000, 3, 'ordered', act]]) {
        await chooseImage(image, { makeBudget: String(budget), makeSeed: String(seed), makeWorkers: String(workers) }, palette);
        await page.select('#make-frames', '1');
        await page.select('#make-dither', dither);
        await make();
        await page.waitForFunction(() => document.getElementById('making').dataset.state === 'done', { timeout: 120000 });
        const offered = await madeFiles();
        assert.deepEqual(Object.keys(offered).sort(), [...pictureFiles('made'), 'made.difference.png'].sort());
        const native = madeNatively(image, ['--threads', String(workers), '--seed', String(seed), '--evaluations', String(budget),
          '--dither', dither, ...(palette ? ['--palette', palette] : [])]);
        for (const ending of endings) {
          assert.ok(offered[`made.png${ending}`].equals(fs.readFileSync(path.join(native.dir, `output.png${ending}`))),
            `${ending} on ${workers} workers differs from mchopt's`);
        }
        const { mean, floor } = await making();
        assert.match(native.messages, new RegExp(`mean ${mean.replace('.', '\\.')},`));
        assert.match(native.messages, new RegExp(`Floor \\(.*\\): ${floor.replace('.', '\\.')};`));
        assert.match(await outcome(), new RegExp(`^Made: made, mean difference ${mean.replace('.', '\\.')}`));
        // It is a picture like any other: compared with its source, in the list of pictures kept.
        assert.equal(await page.$eval('#view-choice', (label) => label.hidden), false);
        assert.match(await page.$eval('#recent', (list) => list.textContent), /made, 0 edits \(shown\)/);
      }
    });

    test('says why where the image cannot be read, as mchopt does, and makes nothing', async () => {
      const broken = path.join(work, 'broken.png');
      fs.writeFileSync(broken, Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), Buffer.alloc(40, 7)]));
      await chooseImage(broken, {});
      await make();
      await page.waitForFunction(() => document.getElementById('state').dataset.outcome === 'failure', { timeout: 30000 });
      const native = runNative('mchopt', ['-o', path.join(work, 'broken-native'), 'broken.png'], work);
      assert.equal(native.status, 2);
      // The reason mchopt gives, after its name.
      const reason = native.messages.trim().split('\n')[0].replace(/^mchopt: /, '');
      assert.equal(await outcome(), `No picture: ${reason}`);
      assert.equal((await making()).state, undefined);
      assert.equal(await page.$eval('#make', (button) => button.disabled), false);
    });

    test('makes two frames, dithered in order, each frame\'s files offered', async () => {
      const image = await drawnImage('pair.png', 'image/png');
      await chooseImage(image, { makeWorkers: '4' });
      await page.select('#make-frames', '2');
      // Error diffusion is of one frame: not offered for two.
      assert.equal(await page.$eval('#make-dither option[value="diffusion"]', (option) => option.disabled), true);
      await page.select('#make-dither', 'ordered');
      await make();
      await page.waitForFunction(() => Number(document.getElementById('making').dataset.evaluations ?? 0) > 0, { timeout: 60000 });
      await page.click('#stop-making');
      const offered = await madeFiles();
      for (const frame of ['pair-frame1', 'pair-frame2']) {
        for (const ending of endings) assert.ok(offered[`${frame}.png${ending}`], `${frame}.png${ending} offered`);
      }
      assert.ok(offered['pair-frame1.frames.xex']);
      assert.equal((await making()).state, 'stopped');
      assert.match(await page.$eval('#messages', (element) => element.textContent), /^Difference from pair\.png/m);
    });

    test('stops with the best so far, goes on from it, and keeps it over a reload', async () => {
      const image = await drawnImage('running.jpg', 'image/jpeg');
      await chooseImage(image, {});
      // The choices stay as the last run left them.
      assert.equal(await page.$eval('#make-frames', (select) => select.value), '2');
      await page.select('#make-frames', '1');
      await page.select('#make-dither', 'none');
      await make();
      await page.waitForFunction(() => Number(document.getElementById('making').dataset.evaluations ?? 0) > 0, { timeout: 60000 });
      assert.equal((await making()).state, 'running');
      await page.click('#stop-making');
      await page.waitForFunction(() => document.getElementById('making').dataset.state === 'stopped', { timeout: 30000 });
      assert.deepEqual(Object.keys(await madeFiles()).sort(), [...pictureFiles('running'), 'running.difference.png'].sort());
      const first = Number((await making()).evaluations);
      // An edit of the picture made: going on keeps it, as it is, and goes on as a new picture.
      const box = await (await page.$('#picture')).boundingBox();
      await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
      await page.mouse.down();
      await page.mouse.up();
      await page.waitForFunction(() => document.body.dataset.selected !== undefined);
      // (one of the two values at least is not the pixel's own)
      for (const key of ['0', '1']) {
        await page.keyboard.press(key);
        await page.waitForFunction(() => document.body.dataset.busy === undefined);
      }
      await page.waitForFunction(() => Number(document.body.dataset.edits) > 0);
      await make();
      assert.equal((await making()).state, 'running');
      await page.waitForFunction((before) => Number(document.getElementById('making').dataset.evaluations) > before,
        { timeout: 60000 }, first);
      // Its picture is not shown while the run goes on.
      assert.equal(await page.$eval('#output', (output) => output.getBoundingClientRect().height), 0);
      // Kept as it improves: a reload mid-run brings the best so far back.
      await page.waitForFunction(() => Number(document.getElementById('making').dataset.kept ?? 0) > 0, { timeout: 30000 });
      await page.reload();
      await page.waitForFunction(() => document.body.dataset.shown !== undefined, { timeout: 60000 });
      assert.match(await outcome(), /^Brought back: running, with 0 edits/);
      await page.waitForFunction(() => document.querySelectorAll('#recent li').length >= 2);
      const listed = await page.$$eval('#recent li', (items) => items.map((item) => item.textContent));
      assert.ok(listed.some((text) => /^running, 1 edit$|^running, 2 edits$/.test(text.replace(/OpenForget$/, ''))), listed.join(' | '));
      assert.equal((await making()).hidden, true);
    });
  });

  // 98,077 bytes before the page made executables; mchxex's kernel planner and display program
  // brought it to 111,795, and later work to 136,581. The image libraries that read sources as the
  // programs read them (libpng, libjpeg-turbo, giflib and zlib, at most 400,000 bytes in all) took
  // 102,837 more: 239,418; making pictures (mchopt's search, its panel and its viewer) 27,958 more:
  // 267,376; the retouch tools and the page's state in modules of their own, 1,495 more: 268,871.
  test('is small: at most 400,000 bytes, with the image libraries in it', () => {
    assert.ok(fs.statSync(pagePath).size <= 400000, `${fs.statSync(pagePath).size} bytes`);
  });

  test('asked nothing of any server, logged no error and threw nothing', async () => {
    const { errors, requests } = await page.report();
    // (Firefox loads a font of its own from a data: URL, which asks no server either.)
    const asked = requests.filter((url) => !['file:', 'blob:', 'data:'].some((scheme) => url.startsWith(scheme)));
    assert.deepEqual(asked, []);
    assert.deepEqual(errors, []);
  });
});
