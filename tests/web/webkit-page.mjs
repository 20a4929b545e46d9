// The page's tests in WebKitGTK: a small W3C WebDriver client for Debian's WebKitWebDriver (under
// xvfb-run, with WebKitGTK's MiniBrowser), with the few calls of puppeteer's page that the tests make.
// Its limits: a tap is a mouse click (the driver takes no touch input), the window cannot take touch,
// a screenshot shows the window only, and errors are caught by listeners put into the page once it
// has loaded, where puppeteer hears the browser itself.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';

const kMiniBrowser = process.env.MINIBROWSER ?? '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';
const kKeys = { ArrowLeft: '\uE012', ArrowUp: '\uE013', ArrowRight: '\uE014', ArrowDown: '\uE015', Enter: '\uE007',
  Control: '\uE009', Shift: '\uE008', Home: '\uE011', End: '\uE010', Tab: '\uE004' };
const keyOf = (key) => kKeys[key] ?? key;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// A free TCP port on the loopback.
function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
    server.on('error', reject);
  });
}

// Puts a function and its arguments into a script that the driver runs: its result comes back as
// the value, a throw as an error.
const scriptOf = (fn) => `const done = arguments[arguments.length - 1];
  Promise.resolve().then(() => (${fn})(...arguments[0]))
    .then((value) => done({ value }), (error) => done({ error: String(error && error.stack || error) }));`;

export async function launchWebKit() {
  const port = await freePort();
  // Skia draws on the processor: its GPU worker crashes inside Mesa's software rasteriser under Xvfb
  // now and then (SkiaGPUWorker, a segfault in swrast_dri.so, in one full run of the tests in three
  // with WebKitGTK 2.50), which ends the page and every test after it. (Set to 0 in the environment,
  // the GPU draws again.)
  const driver = spawn('xvfb-run', ['-a', '-s', '-screen 0 1600x1400x24', 'WebKitWebDriver', `--port=${port}`],
    { detached: true, stdio: 'ignore', env: { WEBKIT_SKIA_ENABLE_CPU_RENDERING: '1', ...process.env } });
  const base = `http://127.0.0.1:${port}`;
  async function call(method, url, body) {
    const response = await fetch(base + url, {
      method, headers: { 'Content-Type': 'application/json' }, body: body === undefined ? undefined : JSON.stringify(body),
    });
    const { value } = await response.json();
    if (value && value.error) throw new Error(`WebDriver ${url}: ${value.error}: ${value.message}`);
    return value;
  }
  for (let tries = 0; ; ++tries) {
    try {
      if ((await call('GET', '/status')).ready) break;
    } catch (error) {
      if (tries > 100) throw error;
    }
    await sleep(100);
  }
  const { sessionId } = await call('POST', '/session', { capabilities: { alwaysMatch: {
    'webkitgtk:browserOptions': { binary: kMiniBrowser, args: ['--automation'] } } } });
  const session = (url, body, method = 'POST') => call(method, `/session/${sessionId}${url}`, body);

  async function evaluate(fn, ...args) {
    const result = await session('/execute/async', { script: scriptOf(fn), args: [args] });
    if (result.error) throw new Error(result.error);
    return result.value;
  }
  const pointer = (type, steps) => session('/actions', { actions: [{
    type: 'pointer', id: type, parameters: { pointerType: type }, actions: steps }] });
  const moveTo = (x, y) => ({ type: 'pointerMove', duration: 0, origin: 'viewport', x: Math.round(x), y: Math.round(y) });
  const keys = (actions) => session('/actions', { actions: [{ type: 'key', id: 'keyboard', actions }] });
  let mouseAt = [0, 0];
  const elementOf = async (selector) =>
    Object.values(await session('/element', { using: 'css selector', value: selector }))[0];

  // The errors caught before a reload, which the page itself forgets.
  const caughtBefore = [];
  const page = {
    async goto(url) {
      await session('/url', { url });
      // What the page reports as an error from here on, kept in the page for report().
      await evaluate(() => {
        window.caughtErrors = [];
        const keep = (text) => window.caughtErrors.push(text);
        window.addEventListener('error', (event) => keep(`page error: ${event.message}`));
        window.addEventListener('unhandledrejection', (event) => keep(`unhandled: ${event.reason}`));
        window.addEventListener('securitypolicyviolation', (event) => keep(`policy: ${event.violatedDirective}`));
        const error = console.error.bind(console);
        console.error = (...parts) => { keep(parts.join(' ')); error(...parts); };
      });
    },
    // As puppeteer reloads: the same address again, the errors caught so far still reported.
    async reload() {
      caughtBefore.push(...(await evaluate(() => window.caughtErrors ?? [])));
      await page.goto(await evaluate(() => document.location.href));
    },
    evaluate,
    $eval: (selector, fn, ...args) =>
      evaluate(`(selector, ...rest) => (${fn})(document.querySelector(selector), ...rest)`, selector, ...args),
    $$eval: (selector, fn, ...args) =>
      evaluate(`(selector, ...rest) => (${fn})([...document.querySelectorAll(selector)], ...rest)`, selector, ...args),
    async $(selector) {
      return {
        // WebKit takes files by keys sent to the input, one path a line.
        uploadFile: async (...paths) => session(`/element/${await elementOf(selector)}/value`, { text: paths.join('\n') }),
        boundingBox: () => page.$eval(selector, (element) => {
          const box = element.getBoundingClientRect();
          return { x: box.x, y: box.y, width: box.width, height: box.height };
        }),
      };
    },
    async waitForFunction(fn, { timeout = 30000 } = {}, ...args) {
      const end = Date.now() + timeout;
      // Only whether it holds comes back: an element would come back as a reference to it, stale
      // where the page replaced it meanwhile.
      const holds = `async (...rest) => Boolean(await (${fn})(...rest))`;
      while (!(await evaluate(holds, ...args))) {
        if (Date.now() > end) throw new Error(`Waiting failed: ${timeout}ms exceeded`);
        await sleep(50);
      }
    },
    click: async (selector) => session(`/element/${await elementOf(selector)}/click`, {}),
    focus: (selector) => page.$eval(selector, (element) => element.focus()),
    // As puppeteer selects: the value set, and the events a person's choice sends.
    select: (selector, value) => page.$eval(selector, (element, chosen) => {
      element.value = chosen;
      element.dispatchEvent(new Event('input', { bubbles: true }));
      element.dispatchEvent(new Event('change', { bubbles: true }));
    }, value),
    keyboard: {
      press: (key) => keys([{ type: 'keyDown', value: keyOf(key) }, { type: 'keyUp', value: keyOf(key) }]),
      down: (key) => keys([{ type: 'keyDown', value: keyOf(key) }]),
      up: (key) => keys([{ type: 'keyUp', value: keyOf(key) }]),
      type: (text) => keys([...text].flatMap((c) => [{ type: 'keyDown', value: c }, { type: 'keyUp', value: c }])),
    },
    // The mouse keeps where it is between calls, as puppeteer's does.
    mouse: {
      async move(x, y, { steps = 1 } = {}) {
        const [fromX, fromY] = mouseAt;
        const moves = [];
        for (let i = 1; i <= steps; ++i) moves.push(moveTo(fromX + ((x - fromX) * i) / steps, fromY + ((y - fromY) * i) / steps));
        mouseAt = [x, y];
        await pointer('mouse', moves);
      },
      down: () => pointer('mouse', [moveTo(...mouseAt), { type: 'pointerDown', button: 0 }]),
      up: () => pointer('mouse', [moveTo(...mouseAt), { type: 'pointerUp', button: 0 }]),
    },
    touchscreen: {
      tap: (x, y) => pointer('mouse', [moveTo(x, y), { type: 'pointerDown', button: 0 }, { type: 'pointerUp', button: 0 }]),
    },
    // The window's size, set so that the page's viewport is the one asked for.
    async setViewport({ width, height }) {
      for (let i = 0; i < 3; ++i) {
        const [innerWidth, innerHeight] = await evaluate(() => [window.innerWidth, window.innerHeight]);
        if (innerWidth === width && innerHeight === height) return;
        const rect = await session('/window/rect', undefined, 'GET');
        await session('/window/rect', { width: rect.width + width - innerWidth, height: rect.height + height - innerHeight });
      }
    },
    async screenshot({ path }) {
      fs.writeFileSync(path, Buffer.from(await session('/screenshot', undefined, 'GET'), 'base64'));
    },
    // The errors caught in the page, and the addresses it loaded anything from.
    report: async () => {
      const report = await evaluate(() => ({
        errors: window.caughtErrors,
        requests: [document.location.href, ...performance.getEntriesByType('resource').map((entry) => entry.name)],
      }));
      return { ...report, errors: [...caughtBefore, ...report.errors] };
    },
  };
  return {
    page,
    async close() {
      await session('', undefined, 'DELETE').catch(() => {});
      try {
        process.kill(-driver.pid);
      } catch {
        // already gone
      }
    },
  };
}
