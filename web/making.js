// Making a picture from an image: the search that mchopt runs, in workers, one band of each epoch a
// worker. Every worker holds a copy of the same run; after each epoch the page hands each one every
// band's lines, so that all the copies stay alike, and says whether the run goes on or stops there.
// One more worker, the viewer, searches nothing: it follows the epochs and shows and keeps the best
// picture so far, while the others search (drawing and measuring it took 50 ms of each epoch's 550 in
// the first worker, which all the others waited for). Needs no page: only workers.

// How often the picture is drawn again and its figure measured, and how often its files are kept.
export const kShowEveryMs = 250;
export const kKeepEveryMs = 5000;
// A turn of one frame of two, without a count of evaluations: its table is made afresh each turn.
export const kTurnMs = 12000;
// The most workers: a band is at least eight scan lines.
export const kMostWorkers = 30;

// The bands' lines one after another, in their order, as every worker takes them.
export function joined(parts) {
  const whole = new Uint8Array(parts.reduce((sum, part) => sum + part.byteLength, 0));
  let at = 0;
  for (const part of parts) {
    whole.set(new Uint8Array(part.buffer ?? part), at);
    at += part.byteLength;
  }
  return whole;
}

// What the page asks of the workers after an epoch: `now` in ms; `stopping` where the person
// stopped the run. Gives the epoch's message, and notes when it last showed and kept.
export function afterEpoch(run, now, stopping) {
  const show = now - run.shownAt >= kShowEveryMs;
  const write = now - run.keptAt >= kKeepEveryMs;
  if (show) run.shownAt = now;
  if (write) run.keptAt = now;
  // Two frames take turns, a slice each, which a run of a count cuts itself.
  const turnOver = run.frames === 2 && !run.budget && now - run.turnAt >= kTurnMs;
  if (turnOver) run.turnAt = now;
  return { sliceOver: stopping || turnOver, stop: stopping, show, write };
}

export class Making {
  // `events`: onFloor(floor) once the first table is filled, onShow({ image, figure, evaluations }),
  // onKeep(files) with each frame's four listings, onEnd({ files, figure, counted }) when stopped or
  // its evaluations made, onFail(reason).
  constructor(events) {
    this.events = events;
    this.workers = [];
    this.run = null;
  }

  get running() { return Boolean(this.run?.going); }

  // Starts a run on `count` workers made by `startWorker` (each gives { worker, ready }): `source` and
  // `palette` as { name, bytes }, frames 1 or 2, dither 0 none, 1 diffusion, 2 ordered, the seed, and
  // a count of evaluations (0: until stopped). Gives {} once every worker took the image, { refused }
  // where one did not, or null where another run took its place.
  async start(startWorker, count, { source, palette, frames, dither, seed, budget }) {
    this.end();
    // (the viewer last, its band past the others')
    const started = Array.from({ length: count + 1 }, () => startWorker());
    this.workers = started.map(({ worker }) => worker);
    const run = { frames, budget, going: true, stopping: false, parts: [], sums: [], made: 0, waiting: count,
      shownAt: 0, keptAt: Date.now(), turnAt: Date.now() };
    this.run = run;
    await Promise.all(started.map(({ ready }) => ready));
    if (this.run !== run) return null;
    // A worker's first answer says whether it took the image; the rest are its bands and pictures,
    // the first band right after it, which may come before another worker has answered at all.
    const begun = await Promise.all(this.workers.map((worker, band) => new Promise((resolve) => {
      let answered = false;
      worker.onmessage = ({ data }) => {
        if (answered) return this.#heard(run, band, data);
        answered = true;
        resolve(data);
      };
      worker.onerror = (event) => {
        if (answered) return this.#fail(run, event.message || 'a worker stopped');
        answered = true;
        resolve({ refused: event.message || 'the worker stopped' });
      };
      worker.postMessage({ make: { source, palette, frames, dither, seed, bands: count, band, budget } });
    })));
    if (this.run !== run) return null;
    const refused = begun.find((answer) => !answer.ready);
    if (refused) {
      this.end();
      return { refused: refused.refused ?? refused.outcome ?? 'the worker stopped' };
    }
    return {};
  }

  // Stops the run at the end of the epoch in hand: the best picture so far is its end.
  stop() {
    if (this.run?.going) this.run.stopping = true;
  }

  // Goes on with a stopped run; a run of a count that made them all is given as many again.
  goOn() {
    const { run } = this;
    if (!run || run.going) return;
    Object.assign(run, { going: true, stopping: false, parts: [], sums: [], made: 0, waiting: this.workers.length - 1,
      keptAt: Date.now(), turnAt: Date.now() });
    for (const worker of this.workers) worker.postMessage({ goOn: { more: run.counted ? run.budget : 0 } });
  }

  // Ends the run and its workers, and their memory with them.
  end() {
    for (const worker of this.workers) worker.terminate();
    this.workers = [];
    this.run = null;
  }

  #fail(run, reason) {
    if (this.run !== run) return;
    this.end();
    this.events.onFail(reason);
  }

  #heard(run, band, data) {
    if (this.run !== run) return;
    if (data.outcome) return this.#fail(run, data.messages);
    if (data.shown) {
      if (data.files && !data.last) this.events.onKeep(data.files);
      this.events.onShow(data);
      if (data.last) {
        run.going = false;
        run.counted = data.counted;
        this.events.onEnd(data);
      }
      return;
    }
    if (data.floor) return this.events.onFloor(data.floor);
    // A round is of every worker's part of a table, or of every worker's band of an epoch.
    run.parts[band] = data.part ?? data.lines;
    run.sums[band] = data.sum;
    run.made += data.made ?? 0;
    if (--run.waiting > 0) return;
    if (data.part) {
      const parts = joined(run.parts);
      const sums = run.sums;
      Object.assign(run, { parts: [], sums: [], made: 0, waiting: this.workers.length - 1 });
      this.workers.forEach((worker) => {
        const copy = parts.slice();
        worker.postMessage({ table: { parts: copy, sums } }, [copy.buffer]);
      });
      return;
    }
    const lines = joined(run.parts);
    const { sliceOver, stop, show, write } = afterEpoch(run, Date.now(), run.stopping);
    const made = run.made;
    Object.assign(run, { parts: [], sums: [], made: 0, waiting: this.workers.length - 1 });
    this.workers.forEach((worker) => {
      const copy = lines.slice();
      worker.postMessage({ adopt: { lines: copy, made, sliceOver, stop, show, write } }, [copy.buffer]);
    });
  }
}
