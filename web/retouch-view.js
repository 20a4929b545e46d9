// The retouch tools: the four bitmap values of the pixel selected, its colour value, the palette,
// Paint, Undo and Redo. Each edit goes to the editor (web/editor.js) in turn; what the tools show
// follows the page's state (web/page-state.js): the picture shown, the pixel selected, the edits.
import { hex } from './readout.js';
import { bitsAt, colourAt, controlsAt, editedSlot, hintOf, kChooseFirst, originText, strokeChanges, valueOf } from './retouch.js';

const $ = (id) => document.getElementById(id);
// The palette's 128 colours as the machine numbers them, $00 to $FE: a column for each of the 16
// hues, a row for each of the 8 luminances, as a grid of ARIA's pattern: one Tab stop, the arrow
// keys moving along a row or a column, Home and End to a row's ends (with Ctrl, the grid's).
const kHues = 16;
const kLuminances = 8;

export class RetouchPanel {
  // `events`: image(), the image shown (0 or 1 a frame, 2 and 3 blends); difference(), the difference
  // from the source of the image shown, or null; kept(), after each edit, undo and redo.
  constructor(state, editor, events) {
    this.state = state;
    this.editor = editor;
    this.events = events;
    this.stroke = null;  // the edit that a paint stroke makes, while it lasts
    this.paletteOf = null;  // the palette that the palette's buttons show
    state.follow(['shown'], () => this.#offerPalette());
    state.follow(['shown', 'image', 'selected'], () => this.#showSelection());
    state.follow(['edits'], () => this.#showEdits());
    this.#listen();
  }

  // The frame that edits change, or null.
  get slot() {
    return editedSlot(this.state.shown, this.events.image(), this.editor.attached);
  }

  // Whether a press and a drag over the picture paint.
  get painting() {
    return $('paint').getAttribute('aria-pressed') === 'true' && this.slot !== null;
  }

  // A paint stroke at `pixel` (null off the picture), its `phase` 'start', 'move' or 'end': the
  // pixels from the last one painted to this one set to the value chosen last, one stroke one edit.
  // Gives whether the stroke went on over the pixel.
  strokeAt(pixel, phase) {
    if (phase === 'start') this.stroke = { entry: { forwards: [] }, last: null };
    const stroke = this.stroke;
    if (phase === 'end') this.stroke = null;
    if (!stroke || !pixel) return false;
    const bits = this.state.paintBits;
    if (bits === null) {
      $('colour-origin').textContent = kChooseFirst;
      return false;
    }
    const slot = this.slot;
    const changes = strokeChanges(stroke.last, pixel, bits, (at) => bitsAt(this.state.shown, slot, at));
    stroke.last = pixel;
    if (changes.length > 0) this.#change(changes, stroke.entry);
    return true;
  }

  undo() { this.#step(() => this.state.edits.undo(), 'undos'); }
  redo() { this.#step(() => this.state.edits.redo(), 'forwards'); }

  // Sets the pixel selected to a bitmap value, where it has another; an edit that changes nothing is
  // none, and is said to be. The value is the one that painting sets from now on.
  setBits(bits) {
    this.state.update({ paintBits: bits });
    const { selected } = this.state;
    if (!selected) return;
    if (bitsAt(this.state.shown, this.slot, selected) !== bits) this.#change([{ kind: 'pixel', ...selected, value: bits }]);
    else $('colour-origin').textContent = `Pixel x ${selected.x}, y ${selected.y} has value ${bits} already.`;
  }

  // Gives the selected pixel's colour a value: the same edit however the value was given, and none
  // where the pixel has that value already.
  setColour(value) {
    const { slot } = this;
    const { selected } = this.state;
    if (slot === null || !selected) return;
    if (value !== colourAt(this.state.shown, slot, selected)) this.#change([{ kind: 'colour', ...selected, value }]);
  }

  // The paint toggle, shown on the button and by the pointer's cursor over the picture.
  togglePaint() {
    const on = $('paint').getAttribute('aria-pressed') !== 'true';
    $('paint').setAttribute('aria-pressed', String(on));
    if (on) document.body.dataset.paint = '';
    else delete document.body.dataset.paint;
    if (on && this.state.paintBits === null) $('colour-origin').textContent = kChooseFirst;
  }

  #showEdits() {
    const { edits } = this.state;
    document.body.dataset.edits = String(edits.done.length);
    $('undo').disabled = edits.done.length === 0;
    $('redo').disabled = edits.undone.length === 0;
  }

  // The picture as the editor drew it again, after an edit, an undo or a redo; `also`, the other
  // fields that changed with it, of which the followers are told in the same update.
  redrawn(reply, ...also) {
    Object.assign(this.state.shown, { images: reply.images, readings: reply.readings, choices: reply.choices,
      differences: reply.differences });
    this.state.touched('shown', ...also);
  }

  // Changes of the frame shown: one edit, or a part of the paint stroke in hand.
  #change(changes, inStroke = null) {
    const { slot } = this;
    if (slot === null) return;
    this.editor.begin();
    this.editor.inTurn(async () => {
      const reply = await this.editor.ask({ edit: { slot, changes } });
      if (reply.refused || reply.outcome) this.editor.settle();
      if (reply.replaced) return;  // another picture is shown now
      if (reply.refused) {
        $('colour-origin').textContent = 'No load gave this value, so it cannot be changed here.';
        return;
      }
      if (reply.outcome) throw new Error(reply.outcome);
      if (inStroke && inStroke.forwards.length > 0) {
        inStroke.forwards.push(...reply.forwards);
        inStroke.undos.unshift(...reply.undos);
      } else {
        const entry = inStroke ?? {};
        Object.assign(entry, { slot, forwards: reply.forwards, undos: reply.undos });
        this.state.edits.record(entry);
      }
      this.redrawn(reply, 'edits');
      this.events.kept();
    });
  }

  // Undoes the last edit in effect, or redoes the last undone: `take` moves it in the history, and
  // `key` names the edits that make the step.
  #step(take, key) {
    this.editor.begin();
    this.editor.inTurn(async () => {
      const entry = take();
      if (!entry) return this.editor.settle();
      const reply = await this.editor.ask({ edit: { slot: entry.slot, apply: entry[key] } });
      if (reply.outcome) {
        this.editor.settle();
        if (reply.replaced) return;
        throw new Error(reply.outcome);
      }
      this.redrawn(reply, 'edits');
      this.events.kept();
    });
  }

  // The retouch controls for the pixel selected: each bitmap value's register and its value there,
  // the pixel's colour value, and where that value came from.
  #showSelection() {
    const { shown, selected } = this.state;
    const { slot } = this;
    const ready = slot !== null && selected !== null;
    $('retouch').hidden = !shown;
    for (const control of $('retouch').querySelectorAll('button[data-bits], #colour-value')) control.disabled = !ready;
    $('paint').disabled = slot === null;
    $('retouch-hint').textContent = hintOf(this.editor.attached, slot, selected);
    $('colour-origin').textContent = '';
    $('use-source').disabled = true;
    $('use-source').querySelector('.value').textContent = '';
    for (const button of this.#paletteButtons()) button.disabled = !ready;
    $('palette-note').textContent = ready ? '' : 'Select a pixel to give its colour a value from the palette.';
    if (this.state.nearest) this.state.update({ nearest: null });
    if (!ready) return this.#markPalette(null);
    const controls = controlsAt(shown, slot, selected);
    for (const button of $('retouch').querySelectorAll('button[data-bits]')) {
      const { rgb, register, value, pressed } = controls.values[Number(button.dataset.bits)];
      button.querySelector('.swatch').style.background = `rgb(${rgb.join(',')})`;
      button.querySelector('.register').textContent = register;
      button.querySelector('.value').textContent = value;
      button.setAttribute('aria-pressed', String(pressed));
    }
    $('colour-value').value = hex(controls.colour);
    this.#markPalette(controls.colour & 0xfe);
    const asked = selected;
    this.editor.inTurn(async () => {
      const { origin } = await this.editor.ask({ origin: { slot, ...asked } });
      if (asked !== this.state.selected) return;
      const loaded = origin !== '';
      for (const button of this.#paletteButtons()) button.disabled = !loaded;
      $('palette-note').textContent = loaded
        ? 'Press a colour to give the pixel\'s colour value, as typing it does.'
        : 'No load gave this pixel\'s colour value, so the palette cannot change it.';
      const difference = this.events.difference();
      if (difference && asked.y < difference.lines) {
        const { nearest } = await this.editor.ask({ nearest: asked });
        if (asked !== this.state.selected) return;
        $('use-source').querySelector('.value').textContent = hex(nearest);
        $('use-source').disabled = !loaded;
        this.state.update({ nearest: { ...asked, value: nearest } });
      }
      $('colour-origin').textContent = originText(origin, controls.source, shown.names[slot]);
    });
  }

  // The palette of a new picture, its colours on the buttons.
  #offerPalette() {
    const { shown } = this.state;
    if (!shown || shown.palette === this.paletteOf) return;
    this.paletteOf = shown.palette;
    $('palette').replaceChildren(...Array.from({ length: kLuminances }, (_, luminance) => {
      const row = document.createElement('div');
      row.setAttribute('role', 'row');
      row.append(...Array.from({ length: kHues }, (__, hue) => {
        const value = 16 * hue + 2 * luminance;
        const cell = document.createElement('span');
        cell.setAttribute('role', 'gridcell');
        const button = document.createElement('button');
        button.type = 'button';
        button.dataset.value = hex(value);
        button.title = hex(value);
        button.tabIndex = -1;
        button.setAttribute('aria-label', hex(value));
        button.setAttribute('aria-pressed', 'false');
        button.style.background = `rgb(${shown.palette.slice(value * 3, value * 3 + 3).join(',')})`;
        cell.append(button);
        return cell;
      }));
      return row;
    }));
    this.#paletteStop(this.#paletteButtons()[0]);
  }

  #paletteButtons() { return [...$('palette').querySelectorAll('button')]; }

  // Makes `button` the palette's one Tab stop.
  #paletteStop(button) {
    for (const other of this.#paletteButtons()) other.tabIndex = other === button ? 0 : -1;
  }

  // Marks the palette's colour of a value, or none; the colour marked is the palette's Tab stop.
  #markPalette(value) {
    for (const button of this.#paletteButtons()) {
      const marked = value !== null && button.dataset.value === hex(value);
      button.setAttribute('aria-pressed', String(marked));
      if (marked) this.#paletteStop(button);
    }
  }

  // The palette's drawer of a narrow screen, opened and closed from the tools' bar.
  #openPalette(open) {
    if (open) $('retouch').dataset.drawer = '';
    else delete $('retouch').dataset.drawer;
    $('palette-open').setAttribute('aria-expanded', String(open));
  }

  #listen() {
    $('retouch').addEventListener('click', (event) => {
      const button = event.target.closest('button[data-bits]');
      if (button) this.setBits(Number(button.dataset.bits));
    });
    $('paint').addEventListener('click', () => this.togglePaint());
    $('palette-open').addEventListener('click', () => this.#openPalette($('retouch').dataset.drawer === undefined));
    $('palette').addEventListener('keydown', (event) => {
      if (event.key === 'Escape' && $('retouch').dataset.drawer !== undefined) {
        this.#openPalette(false);
        $('palette-open').focus();
        return;
      }
      const buttons = this.#paletteButtons();
      const at = buttons.indexOf(event.target);
      if (at < 0 || event.altKey || event.metaKey) return;
      let [row, column] = [Math.floor(at / kHues), at % kHues];
      const moves = { ArrowLeft: [0, -1], ArrowRight: [0, 1], ArrowUp: [-1, 0], ArrowDown: [1, 0] };
      if (moves[event.key]) {
        row = Math.min(Math.max(row + moves[event.key][0], 0), kLuminances - 1);
        column = Math.min(Math.max(column + moves[event.key][1], 0), kHues - 1);
      } else if (event.key === 'Home' || event.key === 'End') {
        column = event.key === 'Home' ? 0 : kHues - 1;
        if (event.ctrlKey) row = event.key === 'Home' ? 0 : kLuminances - 1;
      } else {
        return;
      }
      event.preventDefault();
      const next = buttons[row * kHues + column];
      this.#paletteStop(next);
      next.focus();
    });
    $('palette').addEventListener('click', (event) => {
      const button = event.target.closest('button[data-value]');
      if (button && !button.disabled) this.setColour(parseInt(button.dataset.value.slice(1), 16));
    });
    $('undo').addEventListener('click', () => this.undo());
    $('redo').addEventListener('click', () => this.redo());
    $('colour-value').addEventListener('keydown', (event) => {
      if (event.key !== 'Enter' || !this.state.selected) return;
      const value = valueOf(event.target.value);
      if (value === null) {
        $('colour-origin').textContent = 'A colour value is 0-255: $hh, hh or a decimal number.';
        return;
      }
      this.setColour(value);
    });
    $('use-source').addEventListener('click', () => {
      const { nearest, selected } = this.state;
      if (nearest && selected && nearest.x === selected.x && nearest.y === selected.y) this.setColour(nearest.value);
    });
    // The keys of retouching, outside the fields: Ctrl+Z undoes, Ctrl+Y and Ctrl+Shift+Z redo; 0-3
    // set the pixel selected to a value, P toggles Paint.
    document.addEventListener('keydown', (event) => {
      if (event.target instanceof HTMLInputElement || event.target instanceof HTMLSelectElement) return;
      const key = event.key.toLowerCase();
      const plain = !event.ctrlKey && !event.metaKey && !event.altKey;
      if ((event.ctrlKey || event.metaKey) && (key === 'z' || key === 'y')) {
        event.preventDefault();
        if (key === 'y' || event.shiftKey) this.redo();
        else this.undo();
      } else if (plain && /^[0-3]$/.test(key) && this.slot !== null) {
        this.setBits(Number(key));
      } else if (plain && key === 'p' && this.slot !== null) {
        this.togglePaint();
      }
    });
  }
}
