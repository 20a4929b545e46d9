// The page's driver of the search in workers (web/making.js), with workers that stand in for the
// core's: each band's lines go to every worker in the bands' order, the run stops and goes on at an
// epoch's end, and the first worker alone shows and keeps the picture.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { Making, afterEpoch, joined, kKeepEveryMs, kShowEveryMs, kTurnMs } from '../../../web/making.js';

// A worker that answers as the page's does: ready after `make`, then its part of the table (a byte,
// its band's number), then a band of `size` bytes (its band's number and the epoch's) after each
// epoch it is told to search; the viewer, a band past the others, only the floor and the picture when
// it is asked for it or the run ends.
function fakeWorker(heard, { size = 3, counted = () => false } = {}) {
  const worker = {
    band: null, epoch: 0, terminated: false, onmessage: null, onerror: null,
    answer(data) { setTimeout(() => worker.onmessage?.({ data }), 0); },
    search() {
      worker.epoch += 1;
      worker.answer({ band: worker.band, lines: new Uint8Array(size).fill(worker.band * 10 + worker.epoch), made: 100 });
    },
    postMessage(data) {
      heard.push({ band: worker.band, data });
      if (data.wasm) return;
      if (data.make) {
        worker.band = data.make.band;
        worker.viewer = data.make.band >= data.make.bands;
        worker.answer({ ready: true });
        if (!worker.viewer) worker.answer({ band: worker.band, part: new Uint8Array([worker.band]), sum: worker.band + 0.5 });
      } else if (data.table) {
        if (worker.viewer) worker.answer({ floor: '6.43' });
        else worker.search();
      } else if (data.adopt) {
        const { stop, show, write } = data.adopt;
        if (worker.viewer) worker.epoch += 1;
        const last = stop || counted(worker.epoch);
        if (worker.viewer && (show || write || last)) {
          worker.answer({ shown: true, last, counted: counted(worker.epoch), evaluations: worker.epoch * 300,
            figure: '7.00 1.089', image: new Uint8ClampedArray(4), files: write || last ? [{ '.rp': new Uint8Array(1) }] : undefined });
        }
        if (!last && !worker.viewer) worker.search();
      } else if (data.goOn && !worker.viewer) {
        worker.search();
      }
    },
    terminate() { worker.terminated = true; },
  };
  return worker;
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 20));

describe('making a picture in workers', () => {
  test('joins the bands in their order and asks for the picture only as often as it says', () => {
    assert.deepEqual([...joined([new Uint8Array([1, 2]), new Uint8Array([]), new Uint8Array([3])])], [1, 2, 3]);
    const run = { frames: 1, budget: 0, shownAt: 0, keptAt: 0, turnAt: 0 };
    assert.deepEqual(afterEpoch(run, kKeepEveryMs, false), { sliceOver: false, stop: false, show: true, write: true });
    assert.deepEqual(afterEpoch(run, kKeepEveryMs + kShowEveryMs - 1, false), { sliceOver: false, stop: false, show: false, write: false });
    assert.deepEqual(afterEpoch(run, kKeepEveryMs + kShowEveryMs, true), { sliceOver: true, stop: true, show: true, write: false });
    // Two frames take turns by time only where no count of evaluations cuts the run.
    const two = { frames: 2, budget: 0, shownAt: 0, keptAt: 0, turnAt: 0 };
    assert.equal(afterEpoch(two, kTurnMs - 1, false).sliceOver, false);
    assert.equal(afterEpoch(two, kTurnMs, false).sliceOver, true);
    assert.equal(afterEpoch({ ...two, budget: 1000, turnAt: 0 }, kTurnMs, false).sliceOver, false);
  });

  test('hands every worker every band, stops at an epoch\'s end, and goes on from there', async () => {
    const heard = [];
    const workers = [];
    const events = { floors: [], shown: [], kept: [], ended: [], failed: [] };
    const making = new Making({
      onFloor: (floor) => events.floors.push(floor),
      onShow: (shown) => events.shown.push(shown), onKeep: (files) => events.kept.push(files),
      onEnd: (ended) => events.ended.push(ended), onFail: (reason) => events.failed.push(reason),
    });
    const startWorker = () => {
      const worker = fakeWorker(heard);
      workers.push(worker);
      return { worker, ready: Promise.resolve('1.0') };
    };
    const begun = await making.start(startWorker, 3, { source: { name: 'a.png', bytes: new ArrayBuffer(1) }, palette: null,
      frames: 1, dither: 0, seed: 7, budget: 0 });
    assert.deepEqual(begun, {});
    assert.deepEqual(heard.filter(({ data }) => data.make).map(({ data }) => [data.make.band, data.make.bands, data.make.seed]),
      [[0, 3, 7], [1, 3, 7], [2, 3, 7], [3, 3, 7]]);
    await settle();
    // Every worker is given every part of the table, in the parts' order, and their sums.
    assert.deepEqual(heard.filter(({ data }) => data.table).map(({ band, data }) => [band, [...data.table.parts], data.table.sums]),
      [0, 1, 2, 3].map((band) => [band, [0, 1, 2], [0.5, 1.5, 2.5]]));
    assert.deepEqual(events.floors, ['6.43']);
    assert.equal(making.running, true);
    making.stop();
    await settle();
    assert.equal(making.running, false);
    const adopts = heard.filter(({ data }) => data.adopt).map(({ band, data }) => ({ band, ...data.adopt, lines: [...data.adopt.lines] }));
    assert.ok(adopts.length >= 4 && adopts.length % 4 === 0, `${adopts.length} epochs' messages`);
    // Each epoch every worker, the viewer too, is given the bands' lines of that epoch in band order,
    // and the sum of the evaluations.
    for (const [i, adopt] of adopts.entries()) {
      const epoch = Math.floor(i / 4) + 1;
      assert.deepEqual(adopt.lines, [0, 1, 2].flatMap((band) => Array(3).fill(band * 10 + epoch)));
      assert.equal(adopt.made, 300);
    }
    const last = adopts.slice(-4);
    assert.ok(last.every((adopt) => adopt.stop && adopt.sliceOver));
    assert.ok(adopts.slice(0, -4).every((adopt) => !adopt.stop));
    assert.equal(events.ended.length, 1);
    assert.equal(events.ended[0].counted, false);
    // Going on: every worker searches again from where they stopped, given no more evaluations.
    making.goOn();
    assert.deepEqual(heard.filter(({ data }) => data.goOn).map(({ band, data }) => [band, data.goOn.more]), [[0, 0], [1, 0], [2, 0], [3, 0]]);
    await settle();
    assert.equal(making.running, true);
    making.end();
    assert.ok(workers.every((worker) => worker.terminated));
    assert.deepEqual(events.failed, []);
  });

  test('ends by itself when its evaluations are made, and is given as many again to go on', async () => {
    const heard = [];
    const ended = [];
    const making = new Making({ onFloor: () => {}, onShow: () => {}, onKeep: () => {}, onEnd: (end) => ended.push(end), onFail: assert.fail });
    const startWorker = () => ({ worker: fakeWorker(heard, { counted: (epoch) => epoch >= 2 }), ready: Promise.resolve('1.0') });
    await making.start(startWorker, 2, { source: { name: 'a.png', bytes: new ArrayBuffer(1) }, palette: null,
      frames: 1, dither: 0, seed: 1, budget: 5000 });
    await settle();
    assert.equal(making.running, false);
    assert.equal(ended.length, 1);
    assert.equal(ended[0].counted, true);
    assert.equal(heard.filter(({ data }) => data.adopt).length, 6);
    making.goOn();
    assert.deepEqual(heard.filter(({ data }) => data.goOn).map(({ data }) => data.goOn.more), [5000, 5000, 5000]);
    making.end();
  });

  test('says why where a worker refuses the image, and ends them all', async () => {
    const making = new Making({ onFloor: assert.fail, onShow: assert.fail, onKeep: assert.fail, onEnd: assert.fail, onFail: assert.fail });
    const workers = [];
    const startWorker = () => {
      const worker = fakeWorker([]);
      worker.postMessage = (data) => { if (data.make) worker.answer({ refused: 'mchview: cannot read a.png (not an image)' }); };
      workers.push(worker);
      return { worker, ready: Promise.resolve('1.0') };
    };
    const begun = await making.start(startWorker, 2, { source: { name: 'a.png', bytes: new ArrayBuffer(1) }, palette: null,
      frames: 1, dither: 0, seed: 1, budget: 0 });
    assert.deepEqual(begun, { refused: 'mchview: cannot read a.png (not an image)' });
    assert.ok(workers.every((worker) => worker.terminated));
  });
});
