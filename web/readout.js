// The readout of a picture pixel and the cursor of the arrow keys: what the screen model says of a
// pixel, and where a key moves the cursor. Needs no browser.

export const kPictureWidth = 160;
export const kPictureHeight = 240;
// The registers a pixel's colour comes from, by the screen model's number.
export const kSources = ['COLBAK', 'COLOR0', 'COLOR1', 'COLOR2', 'player 0', 'player 1', 'player 2', 'player 3'];

// A colour value as the page writes it: "$hh".
export const hex = (value) => `$${value.toString(16).toUpperCase().padStart(2, '0')}`;

// What the screen model says of pixel (x, y) in each frame of `slots` (its `readings`, a value and a
// register a pixel), and, with the difference from the source shown (`difference`, its `sourceImage`
// the source's RGBA at twice the width), the source's colour there, the difference, and the nearest
// palette value where it is known for that pixel (`nearest`: { x, y, value }).
export function readingOf({ frames, readings, sourceImage }, slots, difference, nearest, x, y) {
  const parts = [];
  for (const slot of slots) {
    const pixel = readings[slot][y * kPictureWidth + x];
    const frame = frames === 2 ? (slot === 0 ? 'first frame ' : 'second frame ') : '';
    parts.push(`${frame}${hex(pixel & 0xff)} from ${kSources[pixel >> 8]}`);
  }
  if (difference && y < difference.lines) {
    const at = (y * 2 * kPictureWidth + 2 * x) * 4;
    const rgb = sourceImage.slice(at, at + 3).join(', ');
    const near = nearest && nearest.x === x && nearest.y === y ? `, nearest ${hex(nearest.value)}` : '';
    parts.push(`source rgb(${rgb}), difference ${difference.pixels[y * kPictureWidth + x].toFixed(2)}${near}`);
  }
  return `x ${x}, y ${y} (scan line ${y}): ${parts.join('; ')}`;
}

// The frames whose readings the readout gives for image `image` (0 first frame, 1 second, 2 and 3
// the blends) of a picture of `frames` frames.
export const slotsOf = (frames, image) => (frames === 1 || image === 0 ? [0] : image === 1 ? [1] : [0, 1]);

const kSteps = { ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, -1], ArrowDown: [0, 1] };

// Where key `key` moves the cursor (`cursor`, null before the first key, which shows it where it
// starts: at the pixel read last, `inspected`, or at the top left): the arrows a pixel, with Shift 8,
// Home and End to the ends of its line, within the picture. Null for any other key.
export function cursorAfter(key, shift, cursor, inspected) {
  const step = kSteps[key];
  if (!step && key !== 'Home' && key !== 'End') return null;
  const from = cursor ?? inspected ?? { x: 0, y: 0 };
  const by = cursor === null ? 0 : shift ? 8 : 1;
  const x = key === 'Home' ? 0 : key === 'End' ? kPictureWidth - 1
    : Math.min(kPictureWidth - 1, Math.max(0, from.x + by * step[0]));
  const y = step ? Math.min(kPictureHeight - 1, Math.max(0, from.y + by * step[1])) : from.y;
  return { x, y };
}
