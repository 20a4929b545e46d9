// Retouching's rules and words: which frame an edit changes, a pixel's bitmap value, the pixels that
// a paint stroke crosses, what the retouch controls show for the pixel selected, and a colour value
// as a person writes it. Needs no browser.
import { hex, kPictureHeight, kPictureWidth, kSources } from './readout.js';

// What Paint says while no value is chosen to paint with: it paints nothing.
export const kChooseFirst = 'Choose a value, 0 to 3, to paint with: Paint sets each pixel it crosses to the value chosen last.';

// The frame that edits change: the one shown alone (image 0 or 1) where it can be retouched; none
// while a blend is shown, and none where no worker holds the picture (`editable`).
export function editedSlot(shown, image, editable) {
  if (!editable || !shown || image > 1) return null;
  return shown.retouchable[image] ? image : null;
}

// The bitmap value of a pixel of a frame, as its register says: COLOR0-2 are 1-3, all else 0.
export function bitsAt(shown, slot, { x, y }) {
  const source = shown.readings[slot][y * kPictureWidth + x] >> 8;
  return source > 0 && source < 4 ? source : 0;
}

// The colour value of a pixel of a frame.
export const colourAt = (shown, slot, { x, y }) => shown.readings[slot][y * kPictureWidth + x] & 0xff;

// The changes of a stroke that goes on from `from` (the pixel painted last, or null where it starts)
// to `to`: each pixel along the line between them set to `bits` where its value is another. The
// browser reports a quick drag's moves far apart.
export function strokeChanges(from, to, bits, bitsOf) {
  const start = from ?? to;
  const steps = Math.max(Math.abs(to.x - start.x), Math.abs(to.y - start.y), 1);
  const changes = [];
  for (let i = from ? 1 : 0; i <= steps; ++i) {
    const x = Math.round(start.x + ((to.x - start.x) * i) / steps);
    const y = Math.round(start.y + ((to.y - start.y) * i) / steps);
    if (bitsOf({ x, y }) !== bits && !changes.some((c) => c.x === x && c.y === y)) {
      changes.push({ kind: 'pixel', x, y, value: bits });
    }
  }
  return changes;
}

// The retouch controls for a pixel of a frame: for each bitmap value its colour, the register that
// gives it there and its value, pressed for the pixel's own; and the pixel's colour value.
export function controlsAt(shown, slot, pixel) {
  const at = pixel.y * kPictureWidth + pixel.x;
  const choices = shown.choices[slot];
  const reading = shown.readings[slot][at];
  const source = reading >> 8;
  const values = [0, 1, 2, 3].map((bits) => {
    const value = choices[at * 4 + bits];
    return {
      bits,
      rgb: [...shown.palette.slice(value * 3, value * 3 + 3)],
      register: kSources[bits === 0 ? choices[kPictureWidth * kPictureHeight * 4 + at] : bits],
      value: hex(value),
      pressed: source > 0 && source < 4 ? bits === source : bits === 0,
    };
  });
  return { values, colour: reading & 0xff, source };
}

// What the hint over the controls says.
export function hintOf(editable, slot, selected) {
  if (!editable) return 'This picture cannot be retouched here: its files are too large, or an .mch that mchpack does not rebuild.';
  if (slot === null) return 'Choose the first or the second frame to retouch it: the blend shows the result.';
  if (selected) return `Pixel x ${selected.x}, y ${selected.y}: set it to one of the four values, or give its colour a new value.`;
  return 'Select a pixel: click or tap it, or move the cursor with the arrow keys.';
}

// Where the colour of a pixel (from register `source`) has its value, from the worker's answer: the
// listing's ending, the line, its text and how many other stores take the value, or '' for no load.
export function originText(origin, source, name) {
  if (origin === '') {
    return `${kSources[source]} was not set by a load here: the converter sets it, or no load came before it in the frame. It cannot be changed here.`;
  }
  const [listing, line, text, others] = origin.split('\n');
  return `${kSources[source]} has this value from line ${line} of ${name}.png${listing}: ${text.trim()}` +
    (others === '0' ? '' : others === '1' ? ' (1 other store takes this value and changes with it)'
      : ` (${others} other stores take this value and change with it)`);
}

// A colour value as a person writes it: "$" and hexadecimal, two hexadecimal digits as the page
// shows them, or else a decimal number; null for none of 0-255.
export function valueOf(text) {
  const written = text.trim();
  const [digits, base] = written.startsWith('$') ? [written.slice(1), 16]
    : /^[0-9a-f]{2}$/i.test(written) ? [written, 16] : [written, 10];
  if (!(base === 16 ? /^[0-9a-f]{1,2}$/i : /^[0-9]{1,3}$/).test(digits)) return null;
  const value = parseInt(digits, base);
  return value <= 255 ? value : null;
}
