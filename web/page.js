// The page's script: takes the chosen files, has the programs of the core run on them in a worker
// (web/worker.js), and shows what they print, the picture and the files they make.
import { choiceOf, imageAloneOf, imageKindOf, kSignatureBytes, planOf, takenByName, tooLarge } from './choice.js';
import { OfferedFiles } from './files.js';
import { drawBars, drawLegend, worstLineMeans } from './comparison.js';
import { Editor } from './editor.js';
import { Jobs } from './jobs.js';
import { MakingPanel } from './making-view.js';
import { PageState } from './page-state.js';
import { Tabs, newId, openStore } from './storage.js';
import { kPictureWidth } from './readout.js';
import { ReadoutPanel } from './readout-view.js';
import { RetouchPanel } from './retouch-view.js';
import { PictureView } from './view.js';

const kWidth = 320;
const kHeight = 240;
// Files of a picture that the page keeps a worker for, to retouch it, at most.
const kMostRetouched = 16 * 1024 * 1024;
const $ = (id) => document.getElementById(id);
const state = $('state');
const canvas = $('picture');
const context = canvas.getContext('2d');
const jobs = new Jobs();
const files = new OfferedFiles($('downloads'), $('downloads-title'));
// The picture shown, the readout's pixel, the cursor, the selection and the edits: the parts below
// change them there and follow them from there.
const pageState = new PageState();
let latest = 0;       // the number of the latest choice: it wins over every earlier one
let shownNow = false;  // whether the last choice gave the picture shown

const reasonOf = (error) => String(error && error.message ? error.message : error).replace(/\.$/, '');

// The frame choice's image: 0 first frame, 1 second, 2 blend in yuv, 3 in rgb.
const imageChosen = () => ({ a: 0, b: 1, 'blend-yuv': 2, 'blend-rgb': 3 }[$('frame').value]);
pageState.update({ image: imageChosen() });
// The image shown: the frame choice's where the picture has two frames.
function shownImage() {
  const { shown } = pageState;
  if (!shown || shown.frames < 2) return 0;
  return pageState.image;
}

// What the picture's box shows, by the view chosen: the picture, the source, the two side by side
// at the slider's share, or the map of their difference; the picture where there is no source.
const viewShown = () => (pageState.shown?.comparison ? $('view').value : 'picture');
// The difference of the image shown from the source, as measured; null without a source.
const differenceShown = () => pageState.shown?.differences?.[shownImage()] ?? null;

// The canvas's pixels, of the view and image shown; none without a picture.
function drawCanvas() {
  const { shown } = pageState;
  if (!shown) {
    context.clearRect(0, 0, kWidth, kHeight);
    return;
  }
  const view = viewShown();
  const pixels = view === 'source' ? shown.comparison.sourceImage
    : view === 'difference' ? differenceShown().map : shown.images[shownImage()];
  context.putImageData(new ImageData(pixels, kWidth, kHeight), 0, 0);
  if (view === 'compare') {
    // The source's share of the width, in whole picture pixels.
    const across = 2 * Math.round((kPictureWidth * Number($('compare').value)) / 100);
    context.clearRect(0, 0, across, kHeight);
    context.putImageData(new ImageData(shown.comparison.sourceImage, kWidth, kHeight), 0, 0, 0, 0, across, kHeight);
  }
}

function paint() {
  if (!pageState.shown) return;
  drawCanvas();
  const view = viewShown();
  $('compare-choice').hidden = view !== 'compare';
  $('compare-hint').hidden = view !== 'compare';
  showDifference();
}

// The figures of the difference from the source, each scan line's bar, and the lines that differ
// most, for the image shown.
function showDifference() {
  const difference = differenceShown();
  $('view-choice').hidden = !difference;
  $('comparison').hidden = !difference;
  $('line-bars').hidden = !difference;
  $('use-source').hidden = !difference;
  const figures = $('difference');
  if (!difference) {
    figures.textContent = '';
    delete figures.dataset.mean;
    delete figures.dataset.largest;
    return;
  }
  figures.textContent = difference.text;
  figures.dataset.mean = difference.mean;
  figures.dataset.largest = difference.largest;
  drawBars($('line-bars'), difference, pageState.shown.comparison.legend);
  const worstMeans = worstLineMeans(difference.text);
  $('worst-lines').replaceChildren(...difference.worst.map((line) => {
    const item = document.createElement('li');
    const button = document.createElement('button');
    button.type = 'button';
    button.dataset.line = String(line);
    button.textContent = `Scan line ${line}: ${worstMeans[line]}`;
    item.append(button);
    return item;
  }));
}


// The readout and the cursor of the arrow keys.
const readout = new ReadoutPanel(pageState, {
  image: shownImage,
  difference: differenceShown,
  zoom: (factor, ...at) => view.step(factor, ...at),
  follow: (mark) => view.follow(mark),
});
const inspect = (pixel) => readout.inspect(pixel);

// Ends a choice: the status line says what happened, and the messages of the programs stand below.
function finish(status, messages, outcome) {
  $('output').hidden = false;
  $('messages').textContent = messages;
  tell(outcome, !shownNow);
  working(false);
  // The picture is laid out before the run is said to be over, so that what waits for the status
  // finds it in place.
  if (pageState.shown) view.layout();
  document.body.dataset.status = String(status);
}

// Says how a choice ended: a failure in a style of its own, announced at once, and brought into
// view wherever the page is scrolled to.
function tell(outcome, failed) {
  state.textContent = outcome;
  delete state.dataset.open;
  state.setAttribute('role', failed ? 'alert' : 'status');
  state.dataset.outcome = failed ? 'failure' : 'success';
  const box = state.getBoundingClientRect();
  if (box.top < 0 || box.bottom > window.innerHeight) state.scrollIntoView({ block: 'nearest' });
}

// A choice not taken, before any program ran: the picture and the files of the last one stay.
function refuse(reason) {
  tell(`Not taken: ${reason}`, true);
  working(false);
  document.body.dataset.status = '2';
}

// The preview for the image shown, in the place of the one offered before; gives mchview's messages
// for it.
function offerPreview() {
  const { shown } = pageState;
  const image = shownImage();
  shown.previewItem?.remove();
  shown.previewItem = shown.previews[image] ? files.offer(shown.previews[image]) : null;
  shown.mapItem?.remove();
  shown.mapItem = shown.maps[image] ? files.offer(shown.maps[image]) : null;
  return shown.previewMessages[image];
}

// The page is busy while an edit, an undo or a redo asked for is not over (until the files of the
// picture as it then is are offered), and while a change of the store is not: `on` as one begins,
// not as one ends.
function showBusy(on) {
  if (on) document.body.dataset.busy = '';
  else if (keeping === 0 && editor.pending === 0) delete document.body.dataset.busy;
}

function working(on) {
  $('working').hidden = !on;
  $('output').setAttribute('aria-busy', String(on));
  if (on) document.body.dataset.busy = '';
  else delete document.body.dataset.busy;
}

// What the worker made of a choice: the picture, the files offered, the messages and the outcome.
function show(result) {
  const picture = result.picture;
  // A choice that gives no picture leaves the picture shown, its edits and its files as they were;
  // its messages stand in the place of the picture's, and the outcome says why.
  if (!picture && pageState.shown) {
    shownNow = false;
    finish(result.status, result.messages, `${result.outcome} The picture shown before stays, with its edits.`);
    return;
  }
  files.clear();
  $('messages').textContent = '';
  const shown = picture && { ...picture, messages: result.messages, previews: [], maps: [], previewItem: null, mapItem: null };
  if (shown && !shown.comparison) $('view').value = 'picture';
  if (shown?.comparison) drawLegend($('legend'), shown.comparison.legend);
  // Everything that follows the picture shows it: its drawing, the readout, the retouch tools.
  pageState.reset(shown);
  let messages = result.messages;
  if (shown) messages += showOffers({ offers: result.offers, previewMessages: picture.previewMessages });
  else result.offers.forEach((file) => files.offer(file));
  shownNow = Boolean(picture);
  if (shown) window.scrollTo(0, 0);
  finish(result.status, messages, result.outcome);
}

// What follows the picture shown, and the frame chosen: the picture drawn, the frame choice, the
// workspace and the readout.
pageState.follow(['shown', 'image'], (changed) => {
  const { shown } = pageState;
  $('frame-choice').hidden = !shown || shown.frames < 2;
  $('workspace').hidden = !shown;
  if (shown) document.body.dataset.shown = '';
  else delete document.body.dataset.shown;
  if (shown) paint();
  else drawCanvas();
  // The preview offered follows the frame shown, with mchview's messages for it in place of the last ones.
  if (changed.includes('image') && !changed.includes('shown') && shown) $('messages').textContent = shown.messages + offerPreview();
});
pageState.follow(['selected'], () => {
  const { selected } = pageState;
  if (selected) document.body.dataset.selected = `${selected.x},${selected.y}`;
  else delete document.body.dataset.selected;
});

// The files of the picture as it now is, in the place of those offered before; gives mchview's
// messages for the preview of the image shown.
function showOffers({ offers, previewMessages }) {
  const { shown } = pageState;
  files.clear();
  shown.previews = [];
  shown.maps = [];
  shown.previewMessages = previewMessages;
  for (const file of offers) {
    if (file.role === 'file') files.offer(file);
    else if (file.role.startsWith('preview')) shown.previews[Number(file.role.slice(7))] = file;
    else shown.maps[Number(file.role.slice(10))] = file;
  }
  return offerPreview();
}

// `reopened`: the id of the picture kept that the choice opens again, if it does; `made`, that the
// files are those the page made from an image.
async function choose(chosen, reopened = null, made = false) {
  const mine = ++latest;
  jobs.stop();
  try {
    await coreStarted;
  } catch {
    return;  // the page has said why it cannot convert
  }
  if (mine !== latest) return;
  // Edits that neither saved files nor the store hold are not dropped unasked.
  if (!made && !(await mayDrop())) return;
  if (mine !== latest) return;
  delete document.body.dataset.status;
  if (chosen.problem) return refuse(chosen.problem);
  const large = tooLarge(chosen.map((entry) => entry.file.size));
  if (large) return refuse(large);
  // A file that is not taken by its name may be the image the picture was made from, told by its
  // first bytes.
  const entries = await Promise.all(chosen.map(async (entry) => (takenByName(entry.name) ? entry : {
    ...entry, image: imageKindOf(new Uint8Array(await entry.file.slice(0, kSignatureBytes).arrayBuffer())) !== null,
  })));
  if (mine !== latest) return;
  // An image alone (with a palette, say) is one to make a picture of; any other choice ends making.
  const alone = imageAloneOf(entries);
  if (alone && !made) return offerMaking(alone);
  if (!made) maker.close();
  const plan = planOf(entries);
  if (plan.problem) return refuse(plan.problem);
  state.textContent = 'Working';
  working(true);
  let result;
  try {
    // The page reads the files and hands their bytes over to the worker, which puts them into the
    // core's memory (WebKit's workers cannot read a chosen file themselves).
    const buffers = [];
    const read = async (file) => {
      const bytes = await file.arrayBuffer();
      buffers.push(bytes);
      return { name: file.name, bytes };
    };
    const pictures = await Promise.all(plan.pictures.map(async (picture) => (picture.kind === 'mch'
      ? { ...picture, file: await read(picture.file) }
      : { ...picture, group: Object.fromEntries(await Promise.all(
        Object.entries(picture.group).map(async ([ending, file]) => [ending, await read(file)]))) })));
    const palette = plan.palette && await read(plan.palette);
    const source = plan.source && { ...await read(plan.source.file), name: plan.source.name };
    if (mine !== latest) return;
    const job = await jobs.run({ pictures, palette, source, image: pageState.image }, buffers);
    result = job.result;
    // The worker stays while its picture is shown, for its edits, unless the choice was large: it
    // gives its memory back when it ends.
    if (result !== null && mine === latest && result.picture) {
      const small = buffers.reduce((sum, buffer) => sum + buffer.byteLength, 0) <= kMostRetouched;
      const retouched = small && result.picture.retouchable.some(Boolean);
      editor.attach(retouched ? job.worker : null);
      if (!retouched) job.worker.terminate();
    } else {
      job.worker.terminate();
    }
  } catch (error) {
    const reason = `The page could not go on: ${reasonOf(error)}. Smaller files, or mchpack on the command line, will do.`;
    result = { status: 2, messages: reason, outcome: `No picture: ${reason}`, offers: [], picture: null };
  }
  if (mine !== latest || result === null) return;
  show(result);
  if (!result.picture) return result;
  // A picture that can be retouched is kept, with its edits, where the browser keeps storage: as a
  // new picture of the list, or under the id it was opened from, which its opener keeps.
  // (Its files are kept as bytes: WebKit keeps no chosen file as it is.)
  kept = editor.attached ? { id: reopened ?? newId(), names: result.picture.names, chosen: null, done: [], thumbnail: '' } : null;
  tabs.holding = kept?.id ?? null;
  keptLast = null;
  $('forget').hidden = !kept || !store;
  if (kept && !reopened) {
    const record = kept;
    save(async () => {
      record.chosen = await Promise.all(chosen.map(async ({ name, file }) => ({ name, bytes: await file.arrayBuffer() })));
      record.thumbnail = thumbnail();
      if (!forgotten.has(record.id)) await store.put(record);
    });
  }
  renderRecent();
  return result;
}

// The pictures kept (storage.js), the one shown among them, and what is being kept, one change after
// another; the page is busy while anything is still to be kept.
let store = null;
let kept = null;       // the record of the picture shown, where it is kept
let keptLast = null;   // the last edit in effect that the store holds of it
let saving = Promise.resolve();
const tabs = new Tabs(() => renderRecent());
let keeping = 0;  // changes of the store begun and not over
function save(change) {
  if (!store) return;
  keeping += 1;
  showBusy(true);
  saving = saving.then(change).then(async () => {
    tabs.changed();
    await renderRecent();
  }, (error) => showStorage(false, error)).finally(() => {
    keeping -= 1;
    showBusy(false);
  });
}
const keepEdits = () => save(async () => {
  const record = kept;
  if (!record?.chosen || forgotten.has(record.id)) return;
  const { edits } = pageState;
  const last = edits.last;
  record.done = edits.done.map(({ slot, forwards, undos }) => ({ slot, forwards, undos }));
  record.thumbnail = thumbnail();
  await store.put(record);
  if (document.body.dataset.storage === 'full') showStorage(true);
  if (record === kept) keptLast = last;
});
// Edits are lost on leaving only where neither saved files nor the store hold them.
function wouldLose() {
  const { edits } = pageState;
  return edits.unsaved && !(store && kept && keptLast === edits.last && document.body.dataset.busy === undefined);
}
// Whether a choice may take the place of the picture shown: yes where its edits are held (once what
// is being kept is kept), else as the person answers: keep working, or go on and drop them.
async function mayDrop() {
  await saving;
  const { shown, edits } = pageState;
  if (!shown || !edits.unsaved || (store && kept && keptLast === edits.last)) return true;
  const ask = $('ask-drop');
  const count = edits.done.length;
  ask.querySelector('p').textContent = `The picture shown has ${count} edit${count === 1 ? '' : 's'} that this browser ` +
    'has not kept and no saved file holds. Save its files first, or drop the edits?';
  ask.showModal();
  const answer = await new Promise((resolve) => ask.addEventListener('close', () => resolve(ask.returnValue), { once: true }));
  if (answer === 'drop') return true;
  tell('Kept working: the picture shown stays, with its edits. Save its files below to keep them.', false);
  document.body.dataset.status = 'kept';
  return false;
}

// A small image of the picture shown, for the list.
function thumbnail() {
  const full = document.createElement('canvas');
  [full.width, full.height] = [kWidth, kHeight];
  full.getContext('2d').putImageData(new ImageData(pageState.shown.images[shownImage()], kWidth, kHeight), 0, 0);
  const small = document.createElement('canvas');
  [small.width, small.height] = [80, 60];
  small.getContext('2d').drawImage(full, 0, 0, 80, 60);
  return small.toDataURL('image/png');
}

// Storage that refused to keep more (`error`) is still read and emptied: the list stays, so that
// a picture can be opened or forgotten to free room.
function showStorage(working, error = null) {
  if (!working && !error) store = null;
  document.body.dataset.storage = working ? 'kept' : error ? 'full' : 'none';
  $('storage').textContent = working ? 'The pictures and their edits are kept in this browser as you make them.'
    : `${error ? `This browser refused to keep the picture (${reasonOf(error)}): its storage for the page is full or turned off.`
      : 'This browser keeps nothing for this page.'} Edits last only until it is closed; save the files to keep them.`;
  if (error) tell(`Not kept: ${$('storage').textContent}`, true);
  if (!store) $('recent-section').hidden = true;
}

// The list of pictures kept: each with its name, a small image, its count of edits, open and forget.
let listed = 0;  // the last drawing of the list asked for: an earlier one that ends later is dropped
async function renderRecent() {
  if (!store) return;
  const mine = ++listed;
  const records = await store.all().catch(() => []);
  if (mine !== listed) return;
  $('recent').replaceChildren(...records.map((record) => {
    const item = document.createElement('li');
    item.dataset.picture = record.id;
    item.dataset.edits = String(record.edits);
    const current = record.id === kept?.id;
    if (current) item.setAttribute('aria-current', 'true');
    const image = document.createElement('img');
    image.alt = '';
    if (record.thumbnail) image.src = record.thumbnail;
    const name = (record.names.join(' + ') || 'a picture kept before') + (record.copyOf ? ' (a copy)' : '');
    const words = document.createElement('span');
    words.textContent = `${name}, ${record.edits} edit${record.edits === 1 ? '' : 's'}${current ? ' (shown)' : ''}`;
    const open = document.createElement('button');
    open.type = 'button';
    open.dataset.action = 'open';
    open.textContent = 'Open';
    open.disabled = current;
    open.setAttribute('aria-label', `Open ${name}`);
    const forget = document.createElement('button');
    forget.type = 'button';
    forget.dataset.action = 'forget';
    forget.textContent = 'Forget';
    forget.setAttribute('aria-label', `Forget ${name}`);
    item.append(image, words, open, forget);
    return item;
  }));
  $('recent-section').hidden = records.length === 0;
}

// Opens a picture kept: its files chosen again and its edits made again in order. Another tab that
// shows it keeps it; this one then works on a copy.
async function reopen(record, outcome, copy) {
  const result = await choose(record.chosen.map(({ name, bytes }) => ({ name, file: new File([bytes], name) })),
    copy ? null : record.id);
  if (!result?.picture || !editor.attached || !kept) return;
  const mine = latest;
  kept.chosen = record.chosen;
  kept.thumbnail = record.thumbnail;
  if (copy) kept.copyOf = record.copyOf ?? record.id;
  for (const entry of record.done) {
    // A newer choice takes the place of this picture: its edits are not made on that one.
    if (latest !== mine) return;
    editor.begin();
    const reply = await editor.ask({ edit: { slot: entry.slot, apply: entry.forwards } });
    if (reply.outcome || reply.refused) {
      editor.settle();
      break;
    }
    pageState.edits.record(entry);
    retouching.redrawn(reply);
  }
  pageState.touched('edits');
  keepEdits();
  const done = pageState.edits.done.length;
  const count = `${done} edit${done === 1 ? '' : 's'}`;
  tell(copy ? `Opened a copy of ${result.picture.names.join(' and ')}, with ${count}: another tab shows the picture itself.`
    : `${outcome}: ${result.picture.names.join(' and ')}, with ${count}, as it was left.`, false);
}

// Opening the page: the picture worked on last is brought back, unless another tab shows it.
async function bringBack() {
  store = await openStore();
  showStorage(Boolean(store));
  if (!store) return;
  const summaries = await store.all().catch(() => []);
  renderRecent();
  for (const summary of summaries) {
    const held = await tabs.held(summary.id);
    // A choice made meanwhile wins.
    if (latest !== 0) return;
    if (held) continue;
    const record = await store.get(summary.id).catch(() => null);
    if (record && latest === 0) return reopen(record, 'Brought back', false);
    return;
  }
}

// Pictures forgotten in this tab: nothing still under way keeps them again, unless the person
// takes the last one back (`unforgotten`: the picture as it was kept, and whether it is the one shown).
const forgotten = new Set();
let unforgotten = null;
async function forget(id) {
  const shownOne = id === kept?.id;
  const record = shownOne ? kept : await store?.get(id).catch(() => null);
  forgotten.add(id);
  if (shownOne) {
    kept = null;
    tabs.holding = null;
    $('forget').hidden = true;
  }
  save(() => store.remove(id));
  await saving;
  renderRecent();
  unforgotten = record ? { record, shownOne } : null;
  $('forgotten').hidden = !unforgotten;
  if (unforgotten) {
    const name = record.names.join(' + ') || 'a picture kept before';
    const count = shownOne ? pageState.edits.done.length : record.done.length;
    $('forgotten').querySelector('span').textContent = `Forgotten: ${name}, with ${count} edit${count === 1 ? '' : 's'}.`;
  }
}
// Takes the picture forgotten last back into the list, as it was.
$('unforget').addEventListener('click', async () => {
  if (!unforgotten) return;
  const { record, shownOne } = unforgotten;
  unforgotten = null;
  $('forgotten').hidden = true;
  forgotten.delete(record.id);
  if (shownOne && !kept && pageState.shown) {
    // Still shown: kept again with its edits as they are now.
    kept = record;
    tabs.holding = record.id;
    $('forget').hidden = false;
    keepEdits();
  } else {
    save(() => store.put(record));
  }
  await saving;
  tell(`Kept again: ${record.names.join(' + ') || 'a picture kept before'}, as it was.`, false);
});
$('forget').addEventListener('click', async () => {
  await forget(kept?.id);
  tell('Forgotten: the picture shown is no longer kept in this browser; opening the page again does not bring it back.', false);
});
$('recent').addEventListener('click', async (event) => {
  const button = event.target.closest('button[data-action]');
  const id = button?.closest('[data-picture]')?.dataset.picture;
  if (!id) return;
  if (button.dataset.action === 'forget') return forget(id);
  const record = await store.get(id);
  if (record) reopen(record, 'Opened', await tabs.held(id));
});

// Retouching: the worker that holds the picture shown answers each request in turn; after an edit
// it also sends the picture's files as they now are, which take the place of those offered.
const editor = new Editor({
  offers: (data) => {
    const { shown } = pageState;
    if (shown) $('messages').textContent = shown.messages + showOffers(data);
  },
  busy: showBusy,
  failed: (error) => { state.textContent = reasonOf(error); },
});
const retouching = new RetouchPanel(pageState, editor, {
  image: shownImage,
  difference: differenceShown,
  kept: () => keepEdits(),
});
// The status line of a narrow screen is one line until it is tapped.
state.addEventListener('click', () => {
  if (state.dataset.open === undefined) state.dataset.open = '';
  else delete state.dataset.open;
});
$('worst-lines').addEventListener('click', (event) => {
  const button = event.target.closest('button[data-line]');
  const difference = differenceShown();
  if (!button || !difference) return;
  // The line's pixel that differs most, the first of equals.
  const y = Number(button.dataset.line);
  const row = difference.pixels.subarray(y * kPictureWidth, (y + 1) * kPictureWidth);
  const x = row.indexOf(Math.max(...row));
  readout.cursorTo({ x, y });
  $('cursor').scrollIntoView({ block: 'center', inline: 'center' });
});

// What the view's gestures do: a pointer over the picture names the pixel under it; a click, a tap
// or a finger held and let go selects it (marked as the arrow keys' cursor, which they move on from
// there); with Paint on, a stroke paints. A mouse that leaves goes back to the cursor's reading.
let drawnWidth = 0;  // the canvas's width as it was drawn last
const view = new PictureView({ canvas, scroll: $('picture-scroll'), frame: $('picture-frame'), loupe: $('loupe'),
  zoom: $('zoom'), bars: $('line-bars') }, {
  hover: (pixel) => inspect(pixel),
  leave: () => inspect(pageState.cursor),
  select: (pixel) => {
    if (pixel) readout.cursorTo(pixel);
    else pageState.update({ selected: null });
  },
  painting: () => retouching.painting,
  paint: (clientX, clientY, phase) => {
    const pixel = view.pixelAt(clientX, clientY);
    if (retouching.strokeAt(pixel, phase)) inspect(pixel);
  },
  // WebKitGTK shows a canvas that was resized twice black until it is drawn again (its pixels kept):
  // each new size is drawn anew.
  zoomed: () => {
    const { width, height } = canvas.getBoundingClientRect();
    $('line-bars').style.height = `${height}px`;
    if (width !== drawnWidth) requestAnimationFrame(drawCanvas);
    drawnWidth = width;
  },
  // What stands below the picture in the window: the readout, and on a narrow screen the tools' bar.
  // (two lines of the readout at least: a narrow window wraps it)
  reserve: () => Math.max($('pixel').getBoundingClientRect().height, 2.8 * parseFloat(getComputedStyle($('pixel')).fontSize))
    + 8 + (getComputedStyle($('retouch')).position === 'fixed'
    ? $('retouch').getBoundingClientRect().height : 0),
});
// The tools' bar of a narrow screen leaves room for itself at the page's foot. (The two observers
// change the layout in the next frame, not in their own: a change there that resizes what they
// observe is a loop that WebKit reports as an error.)
new ResizeObserver(() => requestAnimationFrame(() => {
  document.body.style.setProperty('--tools-height', `${$('retouch').getBoundingClientRect().height}px`);
})).observe($('retouch'));
$('downloads').addEventListener('click', () => pageState.edits.saved());
window.addEventListener('beforeunload', (event) => {
  if (wouldLose()) event.preventDefault();
});

const input = $('files');
input.addEventListener('change', () => {
  const chosen = [...input.files];
  // The same files chosen again are a new choice too.
  input.value = '';
  if (chosen.length > 0) choose(choiceOf(chosen, []));
});
// A chosen folder: the files directly in it (a path of two parts).
const folderInput = $('folder');
folderInput.addEventListener('change', () => {
  const folders = new Map();
  for (const file of folderInput.files) {
    const parts = file.webkitRelativePath.split('/');
    if (parts.length !== 2) continue;
    if (!folders.has(parts[0])) folders.set(parts[0], []);
    folders.get(parts[0]).push(file);
  }
  folderInput.value = '';
  if (folders.size > 0) choose(choiceOf([], folders));
});

// The files directly in a dropped folder.
async function filesIn(directory) {
  const reader = directory.createReader();
  const entries = [];
  for (;;) {
    const batch = await new Promise((resolve, reject) => reader.readEntries(resolve, reject));
    if (batch.length === 0) break;
    entries.push(...batch);
  }
  const files = entries.filter((entry) => entry.isFile);
  return Promise.all(files.map((entry) => new Promise((resolve, reject) => entry.file(resolve, reject))));
}

// Files and folders dropped anywhere on the page are a choice; the browser does not open them
// instead. Only a drag that carries files lights the box up, and only while it lasts: enter and
// leave are counted, as each element it crosses sends both.
const drop = $('drop');
let dragDepth = 0;
const carriesFiles = (event) => [...(event.dataTransfer?.types ?? [])].includes('Files');
window.addEventListener('dragenter', (event) => {
  if (!carriesFiles(event)) return;
  dragDepth += 1;
  drop.classList.add('over');
});
window.addEventListener('dragleave', (event) => {
  if (!carriesFiles(event)) return;
  dragDepth = Math.max(0, dragDepth - 1);
  if (dragDepth === 0) drop.classList.remove('over');
});
window.addEventListener('dragover', (event) => event.preventDefault());
window.addEventListener('drop', async (event) => {
  event.preventDefault();
  dragDepth = 0;
  drop.classList.remove('over');
  // What the drop carries is read before anything is awaited: it is gone once the event is over.
  const items = [...event.dataTransfer.items].filter((item) => item.kind === 'file');
  const entries = items.map((item) => (item.webkitGetAsEntry ? item.webkitGetAsEntry() : null));
  const dropped = items.map((item) => item.getAsFile());
  const files = [];
  const folders = new Map();
  for (const [i, entry] of entries.entries()) {
    if (entry && entry.isDirectory) folders.set(entry.name, await filesIn(entry));
    else if (dropped[i]) files.push(dropped[i]);
  }
  if (files.length + folders.size > 0) choose(choiceOf(files, folders));
});
// The bars stand beside the picture's scan lines at every size of it.
new ResizeObserver(() => requestAnimationFrame(() => {
  $('line-bars').style.height = `${canvas.getBoundingClientRect().height}px`;
})).observe(canvas);
$('view').addEventListener('change', () => {
  paint();
  inspect(pageState.inspected);
});
$('compare').addEventListener('input', paint);
$('frame').addEventListener('change', () => pageState.update({ image: imageChosen() }));
canvas.addEventListener('keydown', (event) => readout.onKey(event));

// The core's WebAssembly, unpacked from the page itself, and the worker's script, made from the
// page's own text: the core is given its bytes and fetches nothing.
async function startCore() {
  if (typeof WebAssembly !== 'object' || typeof DecompressionStream !== 'function' || typeof Worker !== 'function') {
    throw new Error('this browser runs no WebAssembly, or cannot unpack it; a browser of 2023 or later ' +
      'will do (Chrome 95, Firefox 113, Safari 16.4)');
  }
  const unpacked = self.mchpackUnpack;  // the page's first script's (web/boot.js)
  const wasm = await WebAssembly.compile(await (await unpacked('core-wasm')).arrayBuffer());
  const script = await (await unpacked('worker-script')).text();
  return jobs.start(wasm, URL.createObjectURL(new Blob([script], { type: 'text/javascript' })));
}

$('stop').addEventListener('click', () => {
  // The choice in hand ends where it is: while its files are read, or in its worker.
  if (document.body.dataset.busy === undefined) return;
  latest += 1;
  jobs.stop();
  working(false);
  state.textContent = `Stopped before the programs ended${pageState.shown ? '; the last picture stays' : ''}.`;
  document.body.dataset.status = 'stopped';
});

// Making a picture of an image chosen alone. While the search runs its best picture is kept every
// few seconds, as an edited one is, so that a reload loses at most those seconds; when it stops,
// the files made are chosen as any picture's are, and kept under the same id.
let makingId = null;
const maker = new MakingPanel(() => jobs.worker(), {
  said: (text, failed) => tell(text, failed),
  // While a run goes on, the picture it will replace is not shown; a picture with edits is not
  // replaced at all: the run goes on as a new picture of the list.
  running: (on) => {
    if (on && kept?.id === makingId && pageState.edits.done.length > 0) makingId = newId();
    if (on) document.body.dataset.making = '';
    else delete document.body.dataset.making;
  },
  picture: (entries, final) => (final ? chooseMade(entries) : keepMade(entries)),
});
function offerMaking({ source, palette }) {
  working(false);
  makingId = newId();
  maker.offer(source, palette);
  document.body.dataset.status = '0';
  tell(`Make a picture of ${source.name}: choose one frame or two and the dithering, then Make a picture. ` +
    'It runs until you stop it, and the files it makes are offered then.', false);
}
const madeNames = (entries) => entries.filter(({ name }) => name.endsWith('.png.rp')).map(({ name }) => name.slice(0, -7));
const bytesOf = (entries) => Promise.all(entries.map(async ({ name, file }) => ({ name, bytes: await file.arrayBuffer() })));
function keepMade(entries) {
  const id = makingId;
  if (!store || !id) return;
  const canvas = $('making-picture');
  save(async () => {
    const chosen = await bytesOf(entries);
    const small = document.createElement('canvas');
    [small.width, small.height] = [80, 60];
    small.getContext('2d').drawImage(canvas, 0, 0, 80, 60);
    if (id === makingId && !forgotten.has(id)) {
      await store.put({ id, names: madeNames(entries), chosen, done: [], thumbnail: small.toDataURL('image/png') });
      $('making').dataset.kept = String(Number($('making').dataset.kept ?? 0) + 1);
    }
  });
}
async function chooseMade(entries) {
  const id = makingId;
  $('making-picture').hidden = true;  // the workspace shows it, laid out without it
  const result = await choose(entries, id, true);
  if (!result?.picture || !kept || kept.id !== id) return;
  kept.chosen = await bytesOf(entries);
  keepEdits();
  const figure = $('making').dataset.mean;
  tell(`${$('making').dataset.state === 'done' ? 'Made' : 'Stopped'}: ${result.picture.names.join(' and ')}, ` +
    `mean difference ${figure}, the best so far; Go on makes it better. Its files are offered below.`, false);
}

// Files chosen while the core starts wait for it.
const coreStarted = startCore();
coreStarted.then((version) => {
  $('version').textContent = `mchpack, mchunpack, mchview and mchxex ${version}`;
  state.textContent = 'Ready: choose the files of a picture.';
  document.body.dataset.ready = '';
  bringBack();
}, (error) => {
  state.textContent = `The page cannot convert here: ${reasonOf(error)}.`;
  input.disabled = true;
  folderInput.disabled = true;
});
