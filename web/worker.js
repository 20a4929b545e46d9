// The page's worker: runs the programs of the core on one choice of files, in memory, and hands the
// page everything it shows: the outcome, the messages, the files to offer, the images and what the
// screen model says of each pixel. The page ends the worker after each choice, which gives its memory
// back, and ends it early for a newer choice or for Stop.
'use strict';

(() => {
  const kWidth = 320;
  const kHeight = 240;
  const kPictureWidth = kWidth / 2;
  const kListingEndings = ['.rp.ini', '.rp', '.pmg', '.mic'];
  const kFixedNames = { '.rp': 'output.png.rp', '.rp.ini': 'output.png.rp.ini', '.pmg': 'output.png.pmg',
                        '.mic': 'output.png.mic' };
  const kOutOfMemory = 'The files chosen do not fit in the memory this page can have. Convert them with ' +
    'mchpack on the command line.';
  let core = null;
  // The picture made by the last choice: its frames and the palette's arguments, for its edits.
  let shown = null;
  // What the page is handed at the end, and the buffers that go to it without a copy.
  let offers = [];
  let transfers = [];

  const reasonOf = (error) => String(error && error.message ? error.message : error).replace(/\.$/, '');

  // Takes a chosen file, its bytes as the page read them, into the core's memory: the core holds its
  // one copy; false when memory ran out.
  function putFile(name, file) {
    if (core.ccall('pageNewFile', 'number', ['string', 'number'], [name, file.bytes.byteLength]) !== 1) return false;
    core.HEAPU8.set(new Uint8Array(file.bytes), core.ccall('pageFileData', 'number', ['string'], [name]));
    return true;
  }
  function fileOf(name) {
    const size = core.ccall('pageFileSize', 'number', ['string'], [name]);
    if (size < 0) return null;
    const at = core.ccall('pageFileData', 'number', ['string'], [name]);
    return core.HEAPU8.slice(at, at + size);
  }
  function run(program, args) {
    return core.ccall('pageRun', 'number', ['string', 'string'], [program, args.join('\n')]);
  }
  const takeMessages = () => core.UTF8ToString(core.ccall('pageTakeMessages', 'number', [], []));

  // A file for the page to offer under `name`; `role` says what it is to the page.
  function offer(name, bytes, type, role = 'file') {
    offers.push({ name, bytes, type, role });
    transfers.push(bytes.buffer);
  }

  // One picture as its program makes it: a conversion by mchpack in a directory that holds the four
  // listings under their fixed names, or an .mch unpacked by mchunpack. Gives the status, the
  // messages, and the name of the combined file to draw when there is one.
  function makePicture(picture, directory) {
    const { name } = picture;
    if (picture.kind === 'listings') {
      core.ccall('pageMakeDirectory', null, ['string'], [directory]);
      for (const ending of kListingEndings) {
        if (!putFile(`${directory}/${kFixedNames[ending]}`, picture.group[ending])) return null;
      }
      const status = run('mchpack', [directory]);
      const messages = takeMessages();
      const converted = `${directory}/output.mch`;
      const there = core.ccall('pageFileSize', 'number', ['string'], [converted]) >= 0;
      return { status, messages, file: there ? converted : null, name, dir: directory };
    }
    // As "mchunpack castle.mch castle" would be run beside the file; a second file of the same name
    // goes into the frame's own directory.
    const taken = core.ccall('pageFileSize', 'number', ['string'], [picture.file.name]) >= 0;
    const file = taken ? `${directory}/${picture.file.name}` : picture.file.name;
    const listings = taken ? `${directory}/${picture.base}` : picture.base;
    if (!putFile(file, picture.file)) return null;
    const status = run('mchunpack', [file, listings]);
    let messages = takeMessages();
    if (status !== 0) return { status, messages, file: null, name };
    // mchunpack names the files as it writes them into a directory; the page offers them under the
    // picture's name, as it takes them back.
    const names = ['.rp', '.rp.ini', '.pmg', '.mic'].map((ending) => `${name}.png${ending}`);
    messages += `The page offers them as ${names.slice(0, 3).join(', ')} and ${names[3]}.\r\n`;
    // mchpack in that directory gives the file back byte for byte; it is what an edit converts again.
    run('mchpack', [listings]);
    takeMessages();
    const rebuilt = `${listings}/output.mch`;
    const there = core.ccall('pageFileSize', 'number', ['string'], [rebuilt]) >= 0;
    return { status, messages, file: there ? rebuilt : file, name, dir: there ? listings : null };
  }

  // The files of a frame as it now is: its .mch and its four listings.
  function offerFrame({ name, dir, file }) {
    offer(`${name}.mch`, fileOf(file), 'application/octet-stream');
    if (dir) kListingEndings.forEach((ending) => offer(`${name}.png${ending}`, fileOf(`${dir}/${kFixedNames[ending]}`), 'text/plain'));
  }

  // The first lines of a program's messages, as the status line quotes them: two, and while the
  // last ends in a colon (a departure's heading) the lines it introduces, so that the reason itself
  // stands there in full.
  function firstWords(messages) {
    const lines = messages.split(/\r?\n/).map((line) => line.trim()).filter((line) => line !== '');
    let count = Math.min(2, lines.length);
    while (count < lines.length && lines[count - 1].endsWith(':')) ++count;
    return lines.slice(0, count).join(' ');
  }

  // The preview as mchview writes it from the same files, for image `image` (0 first frame, 1 second,
  // 2 blend in yuv, 3 in rgb), offered in the page's list while that image is shown, with mchview's
  // messages for it.
  function preview(made, paletteArgs, image) {
    const frames = made.length === 1 ? made : image === 0 ? [made[0]] : image === 1 ? [made[1]] : made;
    const name = frames.length === 2 ? `${made[0].name}.blend.png` : `${frames[0].name}.png`;
    const blend = image === 3 ? ['--blend', 'rgb'] : [];
    run('mchview', ['--force', ...paletteArgs, ...blend, '-o', 'preview.png', ...frames.map((result) => result.file)]);
    // mchview's warnings are the picture's; its closing line names the page's own files, where the
    // page offers the preview as a link instead.
    let messages = takeMessages().split(/(?<=\n)/).filter((line) => !line.startsWith('Drew ')).join('');
    const png = fileOf('preview.png');
    if (png) offer(name, png, 'image/png', `preview${image}`);
    // With a source, the map and the figures that mchview --source adds, from the core's measure of
    // this image: the source is read and stretched once a choice, not again for each image and edit.
    if (shown.source !== null && core.ccall('pageMeasure', 'number', ['number'], [image]) === 1 &&
        core.ccall('pageMapFile', 'number', ['string'], ['preview.difference.png']) === 1) {
      offer(name.replace(/\.png$/, '.difference.png'), fileOf('preview.difference.png'), 'image/png', `difference${image}`);
      const [figures, worstLines] =
        core.UTF8ToString(core.ccall('pageDifferenceText', 'number', ['string'], [shown.source])).split('\n');
      messages += `${figures}\r\n${worstLines}\r\n`;
    }
    return messages;
  }

  // The canvas's pixels of image `image`, as mchview draws them at scale 1.
  const imageOf = (image) => canvasPixels(core.ccall('pageImage', 'number', ['number'], [image]));

  // What the screen model says of each picture pixel of frame `slot`, row by row, as pagePixel gives it.
  function readingsOf(slot) {
    const readings = new Int16Array(kPictureWidth * kHeight);
    for (let y = 0; y < kHeight; ++y) {
      for (let x = 0; x < kPictureWidth; ++x) readings[y * kPictureWidth + x] = core._pagePixel(slot, x, y);
    }
    transfers.push(readings.buffer);
    return readings;
  }

  // The whole choice: its outcome as the page shows it (status, messages, the status line's words), the
  // files to offer, and, where there is a picture, its images and readings.
  function job({ pictures, palette, source, image }) {
    let status = 0;
    let messages = '';
    const finish = (end, text, outcome, picture = null) => ({ status: end, messages: text, outcome, offers, picture });
    const paletteArgs = [];
    if (palette) {
      if (!putFile('palette', palette)) return finish(2, kOutOfMemory, `No picture: ${kOutOfMemory}`);
      const refusal = core.UTF8ToString(
        core.ccall('pageUsePalette', 'number', ['string', 'string'], ['palette', palette.name]));
      if (refusal) return finish(2, `${refusal}\r\n`, `No picture: mchview refused the palette: ${firstWords(refusal)}`);
      paletteArgs.push('--palette', 'palette');
    }
    if (source) {
      if (!putFile('source', source)) return finish(2, kOutOfMemory, `No picture: ${kOutOfMemory}`);
      const refusal = core.UTF8ToString(core.ccall('pageUseSource', 'number', ['string', 'string'], ['source', source.name]));
      if (refusal) return finish(2, `${refusal}\r\n`, `No picture: ${refusal.replace(/^mchview: /, '')}.`);
      const warning = core.UTF8ToString(core.ccall('pageSourceWarning', 'number', [], []));
      if (warning) messages += `${warning}\r\n`;
    }
    const made = [];
    for (const [slot, picture] of pictures.entries()) {
      const result = makePicture(picture, `frame${slot}`);
      if (!result) return finish(2, kOutOfMemory, `No picture: ${kOutOfMemory}`);
      messages += result.messages;
      if (status === 0) status = result.status;
      made.push(result);
    }
    const stopped = made.findIndex((result) => !result.file);
    if (stopped >= 0) {
      const [picture, result] = [pictures[stopped], made[stopped]];
      const program = picture.kind === 'listings' ? 'mchpack' : 'mchunpack';
      const source = picture.kind === 'listings' ? `the listings of ${result.name}` : picture.file.name;
      return finish(status, messages, `No picture: ${program} stopped on ${source}` +
        `${result.status === 0 ? '' : ` with exit status ${result.status}`}: ${firstWords(result.messages)}`);
    }
    made.forEach((result, slot) => {
      core.ccall('pageDrawFrame', 'number', ['number', 'string'], [slot, result.file]);
      result.retouchable = Boolean(result.dir) && core.ccall('pageTrace', 'number', ['number', 'string'], [slot, result.dir]) === 1;
    });
    shown = { made, paletteArgs, source: source?.name ?? null };
    // Drawn first: that stretches the source to the picture's scan lines, which its image shows.
    const pictureDrawn = drawn();
    const comparison = source ? { sourceImage: canvasPixels(core.ccall('pageSourceImage', 'number', [], [])),
      legend: core.HEAPU8.slice(...span(core.ccall('pageMapLegend', 'number', [], []), 201 * 3)) } : null;
    const previewMessages = offerAll();
    const done = pictures.map((picture, slot) =>
      picture.kind === 'listings' ? `converted ${made[slot].name}` : `unpacked ${picture.file.name}`);
    const frames = made.length === 2 ? ', two frames' : '';
    const shownFirst = made.length === 1 ? 0 : image;
    const note = messages + previewMessages[shownFirst] === '' ? '' : ' The programs\' messages are below.';
    const colours = core.ccall('pagePalette', 'number', [], []);
    const colourTable = core.HEAPU8.slice(colours, colours + 768);
    return finish(status, messages, `Done: ${done.join(' and ')}${frames}.${note}`, {
      ...pictureDrawn, previewMessages, palette: colourTable, retouchable: made.map((result) => result.retouchable),
      names: made.map((result) => result.name), comparison,
    });
  }

  const span = (at, length) => [at, at + length];
  function canvasPixels(at) {
    const pixels = new Uint8ClampedArray(core.HEAPU8.slice(at, at + kWidth * kHeight * 4).buffer);
    transfers.push(pixels.buffer);
    return pixels;
  }
  function doubles(at, count) {
    const values = new Float64Array(core.HEAPU8.slice(at, at + count * 8).buffer);
    transfers.push(values.buffer);
    return values;
  }

  // Image `image` measured against the source, as mchview measures it: its figures as mchview prints
  // them, the difference at each pixel, each scan line's mean, the lines that differ most and the map.
  function measured(image, lines) {
    if (core.ccall('pageMeasure', 'number', ['number'], [image]) !== 1) return null;
    const [figures, worstLines, mean, largest] =
      core.UTF8ToString(core.ccall('pageDifferenceText', 'number', ['string'], [shown.source])).split('\n');
    const worstAt = core.ccall('pageWorstLines', 'number', [], []);
    const worst = [...new Int32Array(core.HEAPU8.slice(worstAt, worstAt + core._pageWorstCount() * 4).buffer)];
    return {
      text: `${figures}\n${worstLines}`, mean, largest, worst, lines,
      pixels: doubles(core._pageDifferencePixels(), kPictureWidth * lines),
      means: doubles(core._pageLineMeans(), lines),
      map: canvasPixels(core.ccall('pageDifferenceMap', 'number', [], [])),
    };
  }

  // What the page paints and reads of the picture shown: every image it can show (one frame, or both
  // frames and their blends), for each frame what the screen model says of each pixel, and, with a
  // source, each image measured against it.
  function drawn() {
    const { made } = shown;
    const shownImages = made.length === 1 ? [0] : [0, 1, 2, 3];
    // The source takes the scan lines of the first frame's bitmap listing, as mchview takes those of
    // a directory's.
    const lines = shown.source === null ? 0
      : core.ccall('pageStretchSource', 'number', ['string'], [made[0].dir ? `${made[0].dir}/output.png.mic` : '']);
    return {
      frames: made.length,
      differences: lines > 0 ? shownImages.map((image) => measured(image, lines)) : null,
      images: shownImages.map(imageOf),
      readings: made.map((result, slot) => readingsOf(slot)),
      choices: made.map((result, slot) => {
        const at = core.ccall('pageChoices', 'number', ['number'], [slot]);
        const choices = core.HEAPU8.slice(at, at + kPictureWidth * kHeight * 5);
        transfers.push(choices.buffer);
        return choices;
      }),
    };
  }

  // The picture as an Atari executable, as mchxex makes it from the same files (of two frames, named
  // after the first as mchxex names it): gives mchxex's warnings.
  function offerExecutable(made) {
    run('mchxex', ['--force', '-o', 'picture.xex', ...made.map((result) => result.file)]);
    const messages = takeMessages().split(/(?<=\n)/).filter((line) => !line.startsWith('Wrote ')).join('');
    const xex = fileOf('picture.xex');
    if (xex) offer(`${made[0].name}${made.length === 2 ? '.frames' : ''}.xex`, xex, 'application/octet-stream');
    return messages;
  }

  // Every frame's files, the executable, and the preview of each image: gives the programs' messages
  // for each image, the executable's warnings with them.
  function offerAll() {
    const { made, paletteArgs } = shown;
    made.forEach(offerFrame);
    const warnings = offerExecutable(made);
    return (made.length === 1 ? [0] : [0, 1, 2, 3]).map((image) => preview(made, paletteArgs, image) + warnings);
  }

  // An edit of frame `slot`: its changes (each a pixel set to bitmap value `value`, or the colour
  // value of a pixel set to `value`) or the edits as the core gives them (`apply`, to undo or redo).
  // Gives the edits that undo it, last first, and the picture drawn again; nothing where no load gave
  // a colour value.
  function edit({ slot, changes, apply }) {
    const forwards = apply ?? changes.map(({ kind, x, y, value }) => core.UTF8ToString(
      core.ccall(kind === 'pixel' ? 'pagePixelEdit' : 'pageColourEdit', 'number',
        ['number', 'number', 'number', 'number'], [slot, x, y, value])));
    if (forwards.some((forward) => forward === '')) return { refused: true };
    const undos = forwards.map((forward) => core.UTF8ToString(core.ccall('pageApplyEdit', 'number', ['string'], [forward])));
    const { dir } = shown.made[slot];
    run('mchpack', [dir]);
    takeMessages();
    core.ccall('pageDrawFrame', 'number', ['number', 'string'], [slot, `${dir}/output.mch`]);
    return { forwards, undos: undos.reverse(), ...drawn() };
  }


  // Making a picture: this worker's copy of the run (all the page's workers hold one alike), its band
  // of each epoch, and the image's name, which the listings carry.
  let making = null;
  function makeBegin({ source, palette, frames, dither, seed, bands, band, budget }) {
    if (palette) {
      if (!putFile('palette', palette)) return { refused: kOutOfMemory };
      const refusal = core.UTF8ToString(core.ccall('pageUsePalette', 'number', ['string', 'string'], ['palette', palette.name]));
      if (refusal) return { refused: refusal };
    }
    if (!putFile('source', source)) return { refused: kOutOfMemory };
    const refusal = core.UTF8ToString(core.ccall('pageUseSource', 'number', ['string', 'string'], ['source', source.name]));
    if (refusal) return { refused: refusal };
    core.ccall('pageMakeBegin', 'number', ['number', 'number', 'number', 'number', 'number'],
      [frames, dither, seed, bands, budget]);
    // The viewer, a band past the others, searches nothing: it follows the epochs, and draws,
    // measures and writes the best picture so far while the others search.
    making = { band, source: source.name, frames, viewer: band >= bands };
    return { ready: true };
  }
  // What this worker does next: its part of a table that is due, or its band of the next epoch; the
  // viewer waits for the others'.
  function makeNext() {
    if (making.viewer) return;
    if (core._pageMakeNeedsTable() !== 1) return makeSearch();
    const sum = core._pageMakeFillPart(making.band);
    const at = core._pageMakeLines();
    const part = core.HEAPU8.slice(at, at + core._pageMakeLinesSize());
    self.postMessage({ band: making.band, part, sum }, [part.buffer]);
  }
  // Every part of the table taken in, each worker's own too; then the first epoch after it.
  function makeTable({ parts, sums }) {
    if (!putFile('epoch', { bytes: parts }) || !putFile('sums', { bytes: new Float64Array(sums).buffer })) {
      throw new Error(kOutOfMemory);
    }
    const at = (name) => core.ccall('pageFileData', 'number', ['string'], [name]);
    core._pageMakeTakeTable(at('sums'), sums.length, at('epoch'), parts.byteLength);
    if (making.viewer && !making.floorSaid) {
      making.floorSaid = true;
      self.postMessage({ floor: core.UTF8ToString(core._pageMakeFloor()) });
    }
    makeNext();
  }
  // The next epoch's band of this worker, searched: its lines for the others.
  function makeSearch() {
    const made = core._pageMakeSearch(making.band);
    const at = core._pageMakeLines();
    const lines = core.HEAPU8.slice(at, at + core._pageMakeLinesSize());
    self.postMessage({ band: making.band, lines, made }, [lines.buffer]);
  }
  // Every band of the epoch taken in; then, as the page asks, the best picture so far drawn and
  // measured, its files written, and the next epoch searched.
  function makeAdopt({ lines, made, sliceOver, stop, show, write }) {
    if (making.viewer) core._pageMakeSearch(making.band);  // the epoch's plan, as the others made it
    if (!putFile('epoch', { bytes: lines })) throw new Error(kOutOfMemory);
    const at = core.ccall('pageFileData', 'number', ['string'], ['epoch']);
    const flags = core._pageMakeAdopt(at, lines.byteLength, made, sliceOver ? 1 : 0);
    const counted = (flags & 2) !== 0;
    const last = stop || counted;
    if (making.viewer && (show || write || last)) {
      const reply = { shown: true, last, counted, evaluations: core._pageMakeEvaluations(),
        figure: core.UTF8ToString(core._pageMakeMeasure()), image: canvasPixels(core._pageMakeImage()) };
      if (write || last) {
        const frames = core.ccall('pageMakeWrite', 'number', ['string', 'string'], ['made', making.source]);
        reply.files = [];
        for (let frame = 1; frame <= frames; ++frame) {
          const dir = frames === 1 ? 'made' : `made/${frame}`;
          reply.files.push(Object.fromEntries(kListingEndings.map((ending) => [ending, fileOf(`${dir}/${kFixedNames[ending]}`)])));
        }
      }
      self.postMessage(reply, transfers);
    }
    if (!last) makeNext();
  }

  self.onmessage = async ({ data }) => {
    try {
      if (data.wasm) {
        // The core compiled once by the page: each worker only makes an instance of it. A choice of
        // the real-size picture until it is painted takes 49 ms in Chromium where each worker compiling
        // the bytes itself took 159 (WebKit 100 against 607, Firefox 31 against 52; medians of 10, in
        // two runs of the bench).
        core = await createMchpackCore({
          instantiateWasm: (imports, done) => {
            WebAssembly.instantiate(data.wasm, imports).then((instance) => done(instance, data.wasm));
            return {};
          },
        });
        run('mchview', ['--version']);
        self.postMessage({ version: takeMessages().trim().split(' ').pop() });
        return;
      }
      if (data.make) {
        const begun = makeBegin(data.make);
        self.postMessage(begun);
        if (begun.ready) makeNext();
      } else if (data.adopt) {
        makeAdopt(data.adopt);
      } else if (data.table) {
        makeTable(data.table);
      } else if (data.goOn) {
        core._pageMakeExtend(data.goOn.more);
        makeNext();
      } else if (data.nearest) {
        self.postMessage({ nearest: core._pageNearest(data.nearest.x, data.nearest.y) });
      } else if (data.origin) {
        const { slot, x, y } = data.origin;
        self.postMessage({ origin: core.UTF8ToString(
          core.ccall('pageOrigin', 'number', ['number', 'number', 'number'], [slot, x, y])) });
      } else if (data.edit) {
        // The picture first, for the page to paint; then its files.
        const result = edit(data.edit);
        self.postMessage(result, transfers);
        transfers = [];
        if (!result.refused) {
          // Where the values now come from is traced after the page has its picture to paint: an edit
          // of the real-size picture until it is painted takes 13.9 ms instead of 15.8 (medians of
          // 80 in Chromium, in two runs of the bench).
          core.ccall('pageTrace', 'number', ['number', 'string'], [data.edit.slot, shown.made[data.edit.slot].dir]);
          self.postMessage({ offers, previewMessages: offerAll() }, transfers);
        }
      } else {
        self.postMessage(job(data), transfers);
      }
    } catch (error) {
      // Memory that ran out in the core, say: the page takes the next choice in a new worker.
      const reason = `The page could not go on: ${reasonOf(error)}. ` +
        'Smaller files, or mchpack on the command line, will do.';
      self.postMessage({ status: 2, messages: reason, outcome: `No picture: ${reason}`, offers: [], picture: null });
    }
    offers = [];
    transfers = [];
  };
})();
