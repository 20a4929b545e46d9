// The picture's view: its size (fitted to the window's free width and height, or zoomed), zoom and
// pan by the wheel, a pinch, a drag or keys, and a loupe under a finger; and what a pointer's gestures
// on it mean. The page says what a gesture does to the picture (actions).

const kWidth = 320;
const kHeight = 240;
const kPictureWidth = kWidth / 2;
// The most a picture is zoomed: 8 CSS pixels a canvas pixel; the least, one.
export const kMostZoom = 8;
const kLeastZoom = 1;
// A touch held this long without moving selects with the loupe; one that moves this far first pans.
const kHoldMs = 250;
const kMoveSlop = 6;
// The loupe shows 8 picture pixels by 16 scan lines (a square of the picture), a finger's width above
// the finger.
const kLoupeAcross = 8;
const kLoupeDown = 16;
const kLoupeAbove = 96;

export class PictureView {
  // elements: canvas, scroll (the scroll box), frame (the canvas's box in it), loupe, zoom (select),
  // bars; actions: hover(pixel), leave(), select(pixel), painting(), paint(clientX, clientY, phase)
  // with phase 'start', 'move' or 'end', zoomed() after every change of size, and reserve(), the CSS
  // pixels that stand below the picture in the window.
  constructor(elements, actions) {
    Object.assign(this, elements);
    this.actions = actions;
    this.factor = null;  // CSS pixels a canvas pixel; null for "fit"
    this.pointers = new Map();
    this.gesture = null;
    this.scroll.addEventListener('wheel', (event) => this.#onWheel(event), { passive: false });
    for (const type of ['pointerdown', 'pointermove', 'pointerup', 'pointercancel']) {
      this.canvas.addEventListener(type, (event) => this.#onPointer(event));
    }
    // A mouse let go off the picture ends its gesture there: a stroke paints up to the picture's edge.
    window.addEventListener('pointerup', (event) => {
      if (event.target !== this.canvas && this.pointers.has(event.pointerId)) this.#release(event.pointerId, event, false);
    });
    this.canvas.addEventListener('pointerleave', (event) => {
      if (event.pointerType !== 'touch' && this.pointers.size === 0) actions.leave();
    });
    this.zoom.addEventListener('change', () => {
      if (this.zoom.value !== 'custom') this.zoomTo(this.zoom.value === 'fit' ? null : Number(this.zoom.value));
    });
    window.addEventListener('resize', () => this.layout());
  }

  // The canvas's width in CSS pixels.
  get width() { return this.canvas.getBoundingClientRect().width; }

  // The size that fits: the free width beside the bars, and the height from the picture's top to the
  // window's foot, less what stands below it (`reserve`, CSS pixels).
  fitFactor() {
    const row = this.scroll.parentElement;
    const bars = this.bars.hidden ? 0 : this.bars.getBoundingClientRect().width + 8;
    const padding = getComputedStyle(this.frame.parentElement);
    const across = row.getBoundingClientRect().width - bars - parseFloat(padding.paddingRight);
    const top = this.scroll.getBoundingClientRect().top + window.scrollY;
    const down = window.innerHeight - top - parseFloat(padding.paddingBottom) - this.actions.reserve();
    return Math.max(0.5, Math.min(across / kWidth, (down * 4) / 3 / kWidth));
  }

  // Sizes the picture for the zoom in effect, and the scroll box to the free height.
  layout() {
    // At fit nothing scrolls: the room kept for a scrollbar goes to the picture.
    if (this.factor === null) this.scroll.dataset.fit = '';
    else delete this.scroll.dataset.fit;
    const factor = this.factor ?? this.fitFactor();
    this.frame.style.width = `${Math.floor(kWidth * factor)}px`;
    const top = this.scroll.getBoundingClientRect().top + window.scrollY;
    this.scroll.style.maxHeight = this.factor === null ? '' : `${Math.max(240, window.innerHeight - top - this.actions.reserve())}px`;
    // A zoom that no choice names (the wheel's, a pinch's) is a choice of its own while it lasts.
    const option = [...this.zoom.options].find((o) => o.value === String(this.factor ?? 'fit'));
    let custom = this.zoom.querySelector('option[value="custom"]');
    if (option) {
      custom?.remove();
    } else {
      custom ??= this.zoom.appendChild(new Option('', 'custom'));
      custom.textContent = `${factor.toFixed(1)} ×`;
    }
    this.zoom.value = option ? option.value : 'custom';
    this.actions.zoomed();
  }

  // Zooms to `factor` (null for fit), keeping the point (clientX, clientY) of the picture where it is;
  // the middle of the view where none is given.
  zoomTo(factor, clientX = null, clientY = null) {
    const box = this.scroll.getBoundingClientRect();
    const x = (clientX ?? box.left + Math.min(box.width, this.width) / 2) - box.left;
    const y = (clientY ?? box.top + Math.min(box.height, (this.width * 3) / 4) / 2) - box.top;
    const before = this.width;
    const at = [(this.scroll.scrollLeft + x) / before, (this.scroll.scrollTop + y) / before];
    // Fit, or any zoom from 1 x to the most, below fit too; a step that comes within a thousandth of
    // fit is fit.
    const fit = this.fitFactor();
    const near = factor !== null && Math.abs(factor - fit) <= fit * 0.001;
    this.factor = factor === null || near ? null : Math.min(kMostZoom, Math.max(kLeastZoom, factor));
    this.layout();
    const after = this.width;
    this.scroll.scrollLeft = at[0] * after - x;
    this.scroll.scrollTop = at[1] * after - y;
  }

  // A zoom step in or out, as the + and - keys and the wheel take it.
  step(by, clientX, clientY) {
    const now = this.width / kWidth;
    this.zoomTo(now * by, clientX, clientY);
  }

  // Brings the cursor's box into view in the scroll box, as little as it takes.
  follow(mark) {
    const box = this.scroll.getBoundingClientRect();
    const at = mark.getBoundingClientRect();
    if (at.left < box.left) this.scroll.scrollLeft -= box.left - at.left + 8;
    if (at.right > box.right) this.scroll.scrollLeft += at.right - box.right + 8;
    if (at.top < box.top) this.scroll.scrollTop -= box.top - at.top + 8;
    if (at.bottom > box.bottom) this.scroll.scrollTop += at.bottom - box.bottom + 8;
    const inWindow = mark.getBoundingClientRect();
    if (inWindow.top < 0 || inWindow.bottom > window.innerHeight) mark.scrollIntoView({ block: 'nearest' });
  }

  // The picture pixel under a point of the window; null outside the picture.
  pixelAt(clientX, clientY) {
    const box = this.canvas.getBoundingClientRect();
    const across = (clientX - box.left) / box.width;
    const down = (clientY - box.top) / box.height;
    if (!(across >= 0 && across < 1 && down >= 0 && down < 1)) return null;
    return { x: Math.floor(across * kPictureWidth), y: Math.floor(down * kHeight) };
  }

  #onWheel(event) {
    event.preventDefault();
    // A notch of a wheel (100 pixels, or 3 lines) zooms by a fifth; a trackpad's pinch, by its share.
    const delta = event.deltaMode === 1 ? event.deltaY * 33 : event.deltaY;
    this.step(Math.exp(-delta * 0.0018), event.clientX, event.clientY);
  }

  #onPointer(event) {
    const { type, pointerId, clientX, clientY, pointerType } = event;
    const touch = pointerType !== 'mouse';
    if (type === 'pointerdown') {
      // A mouse has one pointer: one still held from a release that never came is let go first.
      if (!touch) {
        for (const [id, held] of this.pointers) if (!held.touch && id !== pointerId) this.#release(id, event, true);
      }
      if (touch) this.canvas.setPointerCapture(pointerId);
      this.pointers.set(pointerId, { x: clientX, y: clientY, touch });
      if (this.pointers.size === 2) return this.#startPinch();
      if (this.pointers.size > 2) return;
      return this.#start(event, touch);
    }
    const last = this.pointers.get(pointerId);
    if (type === 'pointermove') {
      if (!last) {
        if (!touch) this.actions.hover(this.pixelAt(clientX, clientY));
        return;
      }
      // A mouse moved with no button down was let go where nothing heard it.
      if (!touch && event.buttons === 0) {
        this.#release(pointerId, event, false);
        return this.actions.hover(this.pixelAt(clientX, clientY));
      }
      this.pointers.set(pointerId, { x: clientX, y: clientY, touch });
      return this.#move(event, last, touch);
    }
    if (last) this.#release(pointerId, event, type !== 'pointerup');
  }

  #release(pointerId, event, cancelled) {
    this.pointers.delete(pointerId);
    this.#end(event, cancelled);
  }

  #start({ clientX, clientY }, touch) {
    const gesture = { kind: 'pending', from: { x: clientX, y: clientY }, touch, timer: null };
    this.gesture = gesture;
    if (this.actions.painting()) {
      gesture.kind = 'paint';
      this.actions.paint(clientX, clientY, 'start');
      if (touch) this.#showLoupe(clientX, clientY);
      return;
    }
    if (touch) {
      gesture.timer = setTimeout(() => {
        if (this.gesture !== gesture || gesture.kind !== 'pending') return;
        gesture.kind = 'hold';
        this.#hold(gesture.from.x, gesture.from.y);
      }, kHoldMs);
    } else {
      this.actions.hover(this.pixelAt(clientX, clientY));
    }
  }

  #move({ clientX, clientY }, last, touch) {
    const gesture = this.gesture;
    if (!gesture) return;
    if (gesture.kind === 'pinch') return this.#pinch();
    if (gesture.kind === 'pending' && Math.hypot(clientX - gesture.from.x, clientY - gesture.from.y) > kMoveSlop) {
      clearTimeout(gesture.timer);
      gesture.kind = 'pan';
    }
    if (gesture.kind === 'pan') this.#pan(clientX - last.x, clientY - last.y);
    else if (gesture.kind === 'hold') this.#hold(clientX, clientY);
    else if (gesture.kind === 'paint') {
      this.actions.paint(clientX, clientY, 'move');
      if (touch) this.#showLoupe(clientX, clientY);
    } else if (!touch) this.actions.hover(this.pixelAt(clientX, clientY));
  }

  #end({ clientX, clientY }, cancelled) {
    const gesture = this.gesture;
    if (!gesture) return;
    if (gesture.kind === 'pinch') {
      // The other finger, still down, goes on as a pan.
      if (this.pointers.size === 1) {
        const [[, at]] = this.pointers;
        this.gesture = { kind: 'pan', from: at, touch: true, timer: null };
      } else if (this.pointers.size === 0) this.gesture = null;
      return;
    }
    clearTimeout(gesture.timer);
    this.gesture = null;
    this.loupe.hidden = true;
    if (gesture.kind === 'paint') return this.actions.paint(clientX, clientY, 'end');
    if (cancelled) return;
    const pixel = this.pixelAt(clientX, clientY);
    if (gesture.kind === 'pending' || gesture.kind === 'hold') {
      if (pixel) this.actions.hover(pixel);
      this.actions.select(pixel);
    }
  }

  // Pans a zoomed picture; what its box cannot take scrolls the page.
  #pan(dx, dy) {
    const { scrollLeft, scrollTop } = this.scroll;
    this.scroll.scrollLeft -= dx;
    this.scroll.scrollTop -= dy;
    const left = dx + (this.scroll.scrollLeft - scrollLeft);
    const down = dy + (this.scroll.scrollTop - scrollTop);
    if (left !== 0 || down !== 0) window.scrollBy(-left, -down);
  }

  #startPinch() {
    clearTimeout(this.gesture?.timer);
    if (this.gesture?.kind === 'paint') this.actions.paint(this.gesture.from.x, this.gesture.from.y, 'end');
    this.loupe.hidden = true;
    const [a, b] = [...this.pointers.values()];
    this.gesture = { kind: 'pinch', distance: Math.hypot(a.x - b.x, a.y - b.y), width: this.width,
      middle: { x: (a.x + b.x) / 2, y: (a.y + b.y) / 2 } };
  }

  // Two fingers: the picture zooms by their spread around their middle, and moves with it.
  #pinch() {
    const [a, b] = [...this.pointers.values()];
    const gesture = this.gesture;
    const middle = { x: (a.x + b.x) / 2, y: (a.y + b.y) / 2 };
    this.#pan(middle.x - gesture.middle.x, middle.y - gesture.middle.y);
    gesture.middle = middle;
    const spread = Math.hypot(a.x - b.x, a.y - b.y) / Math.max(1, gesture.distance);
    this.zoomTo((gesture.width * spread) / kWidth, middle.x, middle.y);
  }

  // A finger held still: the pixel under it is read, and the loupe shows it.
  #hold(clientX, clientY) {
    this.actions.hover(this.pixelAt(clientX, clientY));
    this.#showLoupe(clientX, clientY);
  }

  // The pixels around the one under the finger, magnified, that one framed, above the finger.
  #showLoupe(clientX, clientY) {
    const pixel = this.pixelAt(clientX, clientY);
    if (!pixel) {
      this.loupe.hidden = true;
      return;
    }
    const { loupe } = this;
    const draw = loupe.getContext('2d');
    const left = pixel.x - kLoupeAcross / 2;
    const top = pixel.y - kLoupeDown / 2;
    const cell = loupe.width / kLoupeAcross;
    draw.imageSmoothingEnabled = false;
    draw.fillStyle = '#777';
    draw.fillRect(0, 0, loupe.width, loupe.height);
    draw.drawImage(this.canvas, 2 * left, top, 2 * kLoupeAcross, kLoupeDown, 0, 0, loupe.width, loupe.height);
    draw.lineWidth = 3;
    draw.strokeStyle = '#fff';
    draw.strokeRect((kLoupeAcross / 2) * cell + 1.5, (kLoupeDown / 2) * (cell / 2) + 1.5, cell - 3, cell / 2 - 3);
    draw.lineWidth = 1;
    draw.strokeStyle = '#000';
    draw.strokeRect((kLoupeAcross / 2) * cell + 0.5, (kLoupeDown / 2) * (cell / 2) + 0.5, cell - 1, cell / 2 - 1);
    loupe.hidden = false;
    loupe.dataset.pixel = `${pixel.x},${pixel.y}`;
    const size = loupe.getBoundingClientRect().width || loupe.width;
    loupe.style.left = `${Math.min(window.innerWidth - size, Math.max(0, clientX - size / 2))}px`;
    loupe.style.top = `${Math.max(0, clientY - kLoupeAbove - size)}px`;
  }
}
