// The page's script: takes the chosen files, has the programs of the core run on them in a worker
// (web/worker.js), and shows what they print, the picture and the files they make.
'use strict';

(() => {
  const kWidth = 320;
  const kHeight = 240;
  // The picture's pixels across: each is two pixels of the canvas and of the PNG.
  const kPictureWidth = kWidth / 2;
  // Files the page takes into its memory at most, all chosen files together.
  const kMostBytes = 256 * 1024 * 1024;
  const kListingEndings = ['.rp.ini', '.rp', '.pmg', '.mic'];
  const kFixedNames = ['output.png.rp.ini', 'output.png.rp', 'output.png.pmg', 'output.png.mic'];
  const kSources = ['COLBAK', 'COLOR0', 'COLOR1', 'COLOR2', 'player 0', 'player 1', 'player 2', 'player 3'];
  const kExpected =
    'Choose the four files of a picture (NAME.rp, NAME.rp.ini, NAME.pmg and NAME.mic), or one .mch ' +
    'file; or two pictures (two sets of four files, two .mch files, or one of each) for a two-frame ' +
    'picture; and, if you like, one .act or .pal palette file.';

  const $ = (id) => document.getElementById(id);
  const state = $('state');
  const canvas = $('picture');
  const context = canvas.getContext('2d');
  let urls = [];        // the blob URLs of the files offered, given back at the next choice
  let inspected = null; // the picture pixel that the readout names, { x, y }, or null
  let cursor = null;    // the pixel that the arrow keys move, { x, y }, or null before the first key
  // The picture shown, as the worker made it: its frames, images, readings, previews and messages.
  let shown = null;
  let latest = 0;       // the number of the latest choice: it wins over every earlier one
  let workerUrl = null; // the worker's script, made once from the page's own text
  let wasm = null;      // the core's WebAssembly, unpacked and compiled once, for every worker
  let spare = null;     // a worker started and waiting for the next choice
  let running = null;   // the worker of the choice in hand, and how to end its wait

  const lower = (name) => name.toLowerCase();
  const reasonOf = (error) => String(error && error.message ? error.message : error).replace(/\.$/, '');
  const endingOf = (name) => kListingEndings.find((ending) => lower(name).endsWith(ending));
  const withoutEnding = (name, ending) => name.slice(0, name.length - ending.length);
  // The picture's name: the listings' common start without ".png", or the .mch file's without ".mch".
  const pictureName = (base) => (lower(base).endsWith('.png') ? base.slice(0, -4) : base);

  // What the chosen files are: one or two pictures, each four listings or an .mch, and a palette;
  // or the reason they are none of these.
  function planOf(entries) {
    const pictures = [];
    const groups = new Map();
    let palette = null;
    const others = [];
    for (const { name, file } of entries) {
      const ending = endingOf(name);
      if (ending) {
        const base = withoutEnding(name, ending);
        if (!groups.has(base)) groups.set(base, {});
        const group = groups.get(base);
        if (group[ending]) return { problem: `${name} was chosen twice. ${kExpected}` };
        group[ending] = file;
      } else if (lower(name).endsWith('.mch')) {
        pictures.push({ kind: 'mch', base: name.slice(0, -4), name: name.slice(0, -4), file });
      } else if ((lower(name).endsWith('.act') || lower(name).endsWith('.pal')) && palette === null) {
        palette = file;
      } else {
        others.push(name);
      }
    }
    for (const [base, group] of groups) {
      const missing = kListingEndings.filter((ending) => !group[ending]).map((ending) => base + ending);
      if (missing.length > 0) return { problem: `Missing: ${missing.join(', ')}. ${kExpected}` };
      pictures.push({ kind: 'listings', base, name: pictureName(base), group });
    }
    if (others.length > 0) return { problem: `Not a file of a picture: ${others.join(', ')}. ${kExpected}` };
    if (pictures.length === 0 || pictures.length > 2) return { problem: kExpected };
    // In the order of their names as people count ("frame9" before "frame10"); two pictures of one
    // name are offered under names that say which frame each is.
    pictures.sort((a, b) => a.base.localeCompare(b.base, undefined, { numeric: true }));
    if (pictures.length === 2 && pictures[0].name === pictures[1].name) {
      pictures.forEach((picture, slot) => { picture.name += `-frame${slot + 1}`; });
    }
    return { pictures, palette };
  }

  // Offers the bytes as a file to save; gives the list item that offers it.
  function offer({ name, bytes, type }) {
    const url = URL.createObjectURL(new Blob([bytes], { type }));
    urls.push(url);
    const link = document.createElement('a');
    link.href = url;
    link.download = name;
    link.textContent = name;
    const item = document.createElement('li');
    item.append(link, ` (${bytes.length} bytes)`);
    $('downloads').append(item);
    return item;
  }

  function clearOutput() {
    for (const url of urls) URL.revokeObjectURL(url);
    urls = [];
    $('downloads').replaceChildren();
    $('messages').textContent = '';
    inspect(null);
    cursor = null;
    $('cursor').hidden = true;
    $('frame-choice').hidden = true;
    shown = null;
    context.clearRect(0, 0, kWidth, kHeight);
  }

  // The shown image, by the frame choice: 0 first frame, 1 second, 2 blend in yuv, 3 in rgb.
  function shownImage() {
    if (!shown || shown.frames < 2) return 0;
    return { a: 0, b: 1, 'blend-yuv': 2, 'blend-rgb': 3 }[$('frame').value];
  }

  function paint() {
    if (shown) context.putImageData(new ImageData(shown.images[shownImage()], kWidth, kHeight), 0, 0);
  }

  // The picture's box: as wide as the page for "fit", 320 x 240 CSS pixels times the factor otherwise;
  // its height follows from the canvas's shape.
  function zoom() {
    const factor = $('zoom').value;
    $('picture-frame').style.width = factor === 'fit' ? '100%' : `${kWidth * Number(factor)}px`;
  }

  // The picture pixel under a point of the window, through the canvas's box at whatever size it has;
  // null outside the picture.
  function pixelAt(clientX, clientY) {
    const box = canvas.getBoundingClientRect();
    const across = (clientX - box.left) / box.width;
    const down = (clientY - box.top) / box.height;
    if (!(across >= 0 && across < 1 && down >= 0 && down < 1)) return null;
    return { x: Math.floor(across * kPictureWidth), y: Math.floor(down * kHeight) };
  }

  // What the screen model says of a picture pixel: its colour value and the register it comes from,
  // in each frame shown.
  function reading(x, y) {
    const parts = [];
    const image = shownImage();
    const slots = shown.frames === 1 ? [0] : image === 0 ? [0] : image === 1 ? [1] : [0, 1];
    for (const slot of slots) {
      const pixel = shown.readings[slot][y * kPictureWidth + x];
      const value = (pixel & 0xff).toString(16).toUpperCase().padStart(2, '0');
      const frame = shown.frames === 2 ? (slot === 0 ? 'first frame ' : 'second frame ') : '';
      parts.push(`${frame}$${value} from ${kSources[pixel >> 8]}`);
    }
    return `x ${x}, y ${y} (scan line ${y}): ${parts.join('; ')}`;
  }

  // Names the pixel in the readout, or clears the readout for null.
  function inspect(pixel) {
    const text = pixel && shown ? reading(pixel.x, pixel.y) : null;
    inspected = text ? pixel : null;
    $('pixel').textContent = text ?? '\u00a0';
  }

  // The cursor pixel of the arrow keys, drawn over the picture where it is and read.
  function moveCursor(pixel) {
    cursor = pixel;
    const mark = $('cursor');
    mark.style.left = `${(100 * pixel.x) / kPictureWidth}%`;
    mark.style.top = `${(100 * pixel.y) / kHeight}%`;
    mark.style.width = `${100 / kPictureWidth}%`;
    mark.style.height = `${100 / kHeight}%`;
    mark.hidden = false;
    inspect(pixel);
  }

  const kSteps = { ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, -1], ArrowDown: [0, 1] };
  function onKey(event) {
    const step = kSteps[event.key];
    if (!step || !shown) return;
    event.preventDefault();
    // The first key shows the cursor where it starts: at the pixel read last, or at the top left.
    const first = cursor === null;
    const from = cursor ?? inspected ?? { x: 0, y: 0 };
    const x = Math.min(kPictureWidth - 1, Math.max(0, from.x + (first ? 0 : step[0])));
    const y = Math.min(kHeight - 1, Math.max(0, from.y + (first ? 0 : step[1])));
    moveCursor({ x, y });
  }

  // Mouse, pen and touch alike: a pointer over the picture, a tap, or a finger dragged across it names
  // the pixel under it. A mouse or pen that leaves clears the readout, or goes back to the cursor where
  // it is shown; a lifted finger leaves its reading.
  function onPointer(event) {
    if (event.pointerType !== 'mouse' && event.type === 'pointermove' && event.buttons === 0) return;
    if (event.type === 'pointerdown' && event.pointerType !== 'mouse') canvas.setPointerCapture(event.pointerId);
    inspect(pixelAt(event.clientX, event.clientY));
  }
  function onLeave(event) {
    if (event.pointerType !== 'touch') inspect(cursor);
  }

  function tooLarge(files) {
    const total = files.reduce((sum, file) => sum + file.size, 0);
    if (total <= kMostBytes) return null;
    const mib = (bytes) => (bytes / 1048576).toFixed(1);
    return `The files chosen hold ${mib(total)} MiB, more than the ${mib(kMostBytes)} MiB this page takes into ` +
      'its memory. Convert them with mchpack on the command line.';
  }

  // Ends a choice: the status line says what happened, and the messages of the programs stand below.
  function finish(status, messages, outcome) {
    $('output').hidden = false;
    $('messages').textContent = messages;
    state.textContent = outcome;
    working(false);
    document.body.dataset.status = String(status);
  }

  // A choice not taken, before any program ran: the picture and the files of the last one stay.
  function refuse(reason) {
    state.textContent = `Not taken: ${reason}`;
    working(false);
    document.body.dataset.status = '2';
  }

  // The preview for the image shown, in the place of the one offered before; gives mchview's messages
  // for it.
  function offerPreview() {
    const image = shownImage();
    shown.previewItem?.remove();
    shown.previewItem = shown.previews[image] ? offer(shown.previews[image]) : null;
    return shown.previewMessages[image];
  }

  // A worker with the core started in it; `ready` gives the programs' version once it can take a choice.
  function startWorker() {
    const worker = new Worker(workerUrl);
    const ready = new Promise((resolve, reject) => {
      worker.onmessage = ({ data }) => resolve(data.version);
      worker.onerror = (event) => reject(new Error(event.message));
    });
    worker.postMessage({ wasm });
    return { worker, ready };
  }

  // Ends the worker of the choice in hand, and its memory with it; the next choice has a new one.
  function stopJob() {
    if (!running) return;
    running.worker.terminate();
    running.end();
    running = null;
    spare = spare ?? startWorker();
  }

  // The choice in hand, run in a worker of its own: gives what the worker made of it, or null when a
  // newer choice or Stop ended it.
  async function runJob(job, buffers) {
    const { worker, ready } = spare;
    spare = null;
    const current = { worker };
    running = current;
    const result = new Promise((resolve, reject) => {
      current.end = () => resolve(null);
      // The worker's first message says it is ready; the next one is the choice's result.
      ready.then(() => {
        worker.onmessage = ({ data }) => resolve(data);
        worker.onerror = (event) => reject(new Error(event.message || 'the worker stopped'));
        worker.postMessage(job, buffers);
      }, reject);
    });
    try {
      return await result;
    } finally {
      if (running === current) {
        running = null;
        worker.terminate();
        spare = startWorker();
      }
    }
  }

  function working(on) {
    $('working').hidden = !on;
    $('output').setAttribute('aria-busy', String(on));
    if (on) document.body.dataset.busy = '';
    else delete document.body.dataset.busy;
  }

  // What the worker made of a choice: the picture, the files offered, the messages and the outcome.
  function show(result) {
    clearOutput();
    const picture = result.picture;
    if (picture) shown = { ...picture, messages: result.messages, previews: [], previewItem: null };
    for (const file of result.offers) {
      if (file.role === 'file') offer(file);
      else shown.previews[Number(file.role.slice(7))] = file;
    }
    let messages = result.messages;
    if (shown) {
      $('frame-choice').hidden = shown.frames < 2;
      messages += offerPreview();
      paint();
    }
    finish(result.status, messages, result.outcome);
  }

  async function choose(chosen) {
    const mine = ++latest;
    stopJob();
    try {
      await coreStarted;
    } catch {
      return;  // the page has said why it cannot convert
    }
    if (mine !== latest) return;
    delete document.body.dataset.status;
    if (chosen.problem) return refuse(chosen.problem);
    const large = tooLarge(chosen.map((entry) => entry.file));
    if (large) return refuse(large);
    const plan = planOf(chosen);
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
      if (mine !== latest) return;
      const image = { a: 0, b: 1, 'blend-yuv': 2, 'blend-rgb': 3 }[$('frame').value];
      result = await runJob({ pictures, palette, image }, buffers);
    } catch (error) {
      const reason = `The page could not go on: ${reasonOf(error)}. Smaller files, or mchpack on the command line, will do.`;
      result = { status: 2, messages: reason, outcome: `No picture: ${reason}`, offers: [], picture: null };
    }
    if (mine !== latest || result === null) return;
    show(result);
  }

  // The files of a folder, as `mchview DIR` reads one: its four listings under their fixed names,
  // which make a picture named as the folder, or else its .mch files; its other files are passed over.
  function fromFolder(folder, files) {
    const listings = kListingEndings.map((ending) => files.find((file) => file.name === kFixedNames[kListingEndings.indexOf(ending)]));
    const taken = listings.every(Boolean)
      ? listings.map((file, i) => ({ name: `${folder}.png${kListingEndings[i]}`, file }))
      : files.filter((file) => lower(file.name).endsWith('.mch')).map((file) => ({ name: file.name, file }));
    if (taken.length === 0) {
      return { problem: `The folder ${folder} holds neither ${kFixedNames.join(', ')} nor an .mch file.` };
    }
    return taken;
  }

  // Chosen files and folders as one choice: its entries, or the problem of a folder.
  function choice(files, folders) {
    const entries = files.map((file) => ({ name: file.name, file }));
    for (const [folder, inFolder] of folders) {
      const taken = fromFolder(folder, inFolder);
      if (taken.problem) return taken;
      entries.push(...taken);
    }
    return entries;
  }

  const input = $('files');
  input.addEventListener('change', () => {
    const chosen = [...input.files];
    // The same files chosen again are a new choice too.
    input.value = '';
    if (chosen.length > 0) choose(choice(chosen, []));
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
    if (folders.size > 0) choose(choice([], folders));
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
    if (files.length + folders.size > 0) choose(choice(files, folders));
  });
  $('zoom').addEventListener('change', zoom);
  $('frame').addEventListener('change', () => {
    paint();
    inspect(inspected);  // the readout follows the frame shown
    // and so does the preview offered, with mchview's messages for it in place of the last ones
    if (shown) $('messages').textContent = shown.messages + offerPreview();
  });
  for (const type of ['pointerdown', 'pointermove']) canvas.addEventListener(type, onPointer);
  canvas.addEventListener('pointerleave', onLeave);
  canvas.addEventListener('keydown', onKey);
  zoom();

  // The core's WebAssembly, unpacked from the page itself, and the worker's script, made from the
  // page's own text: the core is given its bytes and fetches nothing.
  async function startCore() {
    if (typeof WebAssembly !== 'object' || typeof DecompressionStream !== 'function' || typeof Worker !== 'function') {
      throw new Error('this browser runs no WebAssembly, or cannot unpack it; a browser of 2023 or later ' +
        'will do (Chrome 95, Firefox 113, Safari 16.4)');
    }
    const packed = Uint8Array.from(atob($('core-wasm').textContent.trim()), (c) => c.charCodeAt(0));
    const unpacked = new Blob([packed]).stream().pipeThrough(new DecompressionStream('gzip'));
    wasm = await WebAssembly.compile(await new Response(unpacked).arrayBuffer());
    workerUrl = URL.createObjectURL(new Blob([$('worker-script').textContent], { type: 'text/javascript' }));
    spare = startWorker();
    return spare.ready;
  }

  $('stop').addEventListener('click', () => {
    // The choice in hand ends where it is: while its files are read, or in its worker.
    if (document.body.dataset.busy === undefined) return;
    latest += 1;
    stopJob();
    working(false);
    state.textContent = `Stopped before the programs ended${shown ? '; the last picture stays' : ''}.`;
    document.body.dataset.status = 'stopped';
  });

  // Files chosen while the core starts wait for it.
  const coreStarted = startCore();
  coreStarted.then((version) => {
    $('version').textContent = `mchpack, mchunpack and mchview ${version}`;
    state.textContent = 'Ready: choose the files of a picture.';
    document.body.dataset.ready = '';
  }, (error) => {
    state.textContent = `The page cannot convert here: ${reasonOf(error)}.`;
    input.disabled = true;
    folderInput.disabled = true;
  });
})();
