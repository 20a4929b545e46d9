// The panel that makes a picture of an image chosen alone: its choices (one frame or two, the
// dithering), Make and Go on, Stop, the picture as it improves and its figure beside the floor.
// What it makes goes to the page as a choice of files, like any other picture's.
import { Making, kMostWorkers } from './making.js';

const $ = (id) => document.getElementById(id);
const kDithers = { none: 0, diffusion: 1, ordered: 2 };
const kListingEndings = ['.rp', '.rp.ini', '.pmg', '.mic'];

// The picture's name: the image's without its extension.
export const madeName = (image) => image.replace(/\.[^./\\]*$/, '') || image;

export class MakingPanel {
  // `startWorker` gives a worker with the core started in it, as { worker, ready }. `events`:
  // picture(entries, final), the files made as a choice's entries (the listings, the image, the
  // palette), kept as they improve and chosen when the run stops; said(text, failed); running(on), as
  // a run starts or goes on, and as it ends.
  constructor(startWorker, events) {
    this.startWorker = startWorker;
    this.events = events;
    this.offered = null;  // { source, palette }: the image chosen alone, and the palette with it
    this.floor = null;
    this.making = new Making({
      onFloor: (floor) => {
        this.floor = floor;
        this.panel.dataset.floor = floor;
      },
      onShow: (shown) => this.#show(shown),
      onKeep: (files) => this.events.picture(this.#entriesOf(files), false),
      onEnd: (ended) => this.#ended(ended),
      onFail: (reason) => this.#failed(reason),
    });
    $('make').addEventListener('click', () => this.#make());
    $('stop-making').addEventListener('click', () => this.#stop());
    $('make-frames').addEventListener('change', () => this.#fitChoices());
    this.#fitChoices();
  }

  get panel() { return $('making'); }

  // Offers to make a picture of `source` ({ name, file }), in `palette` if one was chosen with it.
  offer(source, palette) {
    this.making.end();
    this.offered = { source, palette };
    this.floor = null;
    const { panel } = this;
    for (const key of ['state', 'mean', 'floor', 'evaluations', 'kept', 'workers']) delete panel.dataset[key];
    $('making-name').textContent = source.name;
    $('make').textContent = 'Make a picture';
    $('make').disabled = false;
    $('stop-making').disabled = true;
    this.#choicesOpen(true);
    $('making-figure').textContent = '';
    $('making-picture').hidden = true;
    panel.hidden = false;
  }

  // Another choice: the run ends and the panel goes.
  close() {
    if (this.making.running) this.events.running(false);
    this.making.end();
    this.offered = null;
    this.panel.hidden = true;
    delete this.panel.dataset.state;
  }

  get running() { return this.making.running; }

  // Two frames are not dithered by diffusion, which is of one frame.
  #fitChoices() {
    const two = $('make-frames').value === '2';
    const diffusion = $('make-dither').querySelector('option[value="diffusion"]');
    diffusion.disabled = two;
    if (two && $('make-dither').value === 'diffusion') $('make-dither').value = 'none';
  }

  #choicesOpen(open) {
    $('make-frames').disabled = !open;
    $('make-dither').disabled = !open;
  }

  #setState(state) {
    this.panel.dataset.state = state;
    const going = state === 'running';
    $('make').disabled = going;
    if (!going) $('make').textContent = 'Go on';
    $('stop-making').disabled = !going;
    this.events.running(going);
  }

  async #make() {
    if (!this.offered) return;
    const state = this.panel.dataset.state;
    if (state === 'stopped' || state === 'done') {
      this.#setState('running');
      this.events.said(`Making a picture of ${this.offered.source.name}: going on from the best so far.`, false);
      this.making.goOn();
      return;
    }
    const { source, palette } = this.offered;
    const { dataset } = document.body;
    this.#choicesOpen(false);
    this.#setState('running');
    const frames = Number($('make-frames').value);
    const settings = {
      source: { name: source.name, bytes: await source.file.arrayBuffer() },
      palette: palette ? { name: palette.name, bytes: await palette.file.arrayBuffer() } : null,
      frames,
      dither: kDithers[$('make-dither').value],
      seed: Number(dataset.makeSeed ?? 1),
      budget: Number(dataset.makeBudget ?? 0),
    };
    const workers = Math.min(kMostWorkers, Math.max(1, Number(dataset.makeWorkers ?? navigator.hardwareConcurrency ?? 1)));
    this.panel.dataset.workers = String(workers);
    this.panel.scrollIntoView({ block: 'start' });
    this.events.said(`Making a picture of ${source.name} on ${workers} worker${workers === 1 ? '' : 's'}: the table ` +
      'of its colours first, then the search.', false);
    const begun = await this.making.start(this.startWorker, workers, settings);
    if (!begun || this.offered?.source !== source) return;
    if (begun.refused) this.#failed(begun.refused);
  }

  #stop() {
    if (!this.making.running) return;
    $('stop-making').disabled = true;
    this.events.said('Stopping at the end of the epoch in hand…', false);
    this.making.stop();
  }

  #show({ image, figure, evaluations }) {
    if ($('making-picture').hidden && this.panel.dataset.state === 'running') {
      this.events.said(`Making a picture of ${this.offered.source.name}: it gets better as it runs; Stop keeps the ` +
        'best so far.', false);
    }
    const [mean, ratio] = figure.split(' ');
    this.panel.dataset.mean = mean;
    this.panel.dataset.evaluations = String(evaluations);
    $('making-figure').textContent = `Difference from ${this.offered.source.name} (CIEDE2000): mean ${mean}, ` +
      `${ratio} x the floor (${this.floor ?? '…'}); ${evaluations.toLocaleString('en')} scan lines evaluated.`;
    const canvas = $('making-picture');
    canvas.getContext('2d').putImageData(new ImageData(image, canvas.width, canvas.height), 0, 0);
    canvas.hidden = false;
  }

  #ended({ files, counted }) {
    this.#setState(counted ? 'done' : 'stopped');
    this.events.picture(this.#entriesOf(files), true);
  }

  #failed(reason) {
    this.making.end();
    this.events.running(false);
    this.#choicesOpen(true);
    delete this.panel.dataset.state;
    $('make').textContent = 'Make a picture';
    $('make').disabled = false;
    $('stop-making').disabled = true;
    this.events.said(`No picture: ${String(reason).replace(/^mchview: /, '').trim()}`, true);
  }

  // The files made, as a choice's entries: each frame's four listings under the picture's name (two
  // frames NAME-frame1 and NAME-frame2), the image, and the palette.
  #entriesOf(files) {
    const { source, palette } = this.offered;
    const name = madeName(source.name);
    const entries = files.flatMap((frame, f) => kListingEndings.map((ending) => {
      const listing = `${files.length === 1 ? name : `${name}-frame${f + 1}`}.png${ending}`;
      return { name: listing, file: new File([frame[ending]], listing) };
    }));
    entries.push({ name: source.name, file: source.file });
    if (palette) entries.push({ name: palette.name, file: palette.file });
    return entries;
  }
}
