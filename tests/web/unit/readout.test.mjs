// The readout of a pixel and the cursor of the arrow keys (web/readout.js): the words for one frame
// and two, with and without a source, and where each key takes the cursor at the picture's edges.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { cursorAfter, hex, readingOf, slotsOf } from '../../../web/readout.js';

// A picture whose pixel (x, y) has colour value x + y from register y % 8, in frame 0; frame 1 the
// same plus one.
const readings = [0, 1].map((slot) => Int16Array.from({ length: 160 * 240 }, (_, at) => {
  const [x, y] = [at % 160, Math.floor(at / 160)];
  return ((y % 8) << 8) | ((x + y + slot) & 0xff);
}));

describe('the readout', () => {
  test('says each frame\'s value and register, and the source\'s colour, difference and nearest value', () => {
    assert.equal(hex(0x0a), '$0A');
    assert.equal(readingOf({ frames: 1, readings }, [0], null, null, 3, 9), 'x 3, y 9 (scan line 9): $0C from COLOR0');
    assert.equal(readingOf({ frames: 2, readings }, slotsOf(2, 2), null, null, 0, 4),
      'x 0, y 4 (scan line 4): first frame $04 from player 0; second frame $05 from player 0');
    assert.equal(readingOf({ frames: 2, readings }, slotsOf(2, 1), null, null, 0, 4), 'x 0, y 4 (scan line 4): second frame $05 from player 0');
    // The source at twice the width: picture pixel x is source pixels 2x and 2x + 1.
    const sourceImage = new Uint8ClampedArray(320 * 240 * 4);
    sourceImage.set([10, 20, 30, 255], (5 * 320 + 2 * 7) * 4);
    const pixels = new Float64Array(160 * 240);
    pixels[5 * 160 + 7] = 3.456;
    const difference = { lines: 240, pixels };
    assert.equal(readingOf({ frames: 1, readings, sourceImage }, [0], difference, { x: 7, y: 5, value: 0x94 }, 7, 5),
      'x 7, y 5 (scan line 5): $0C from player 1; source rgb(10, 20, 30), difference 3.46, nearest $94');
    // The nearest value is said only for its own pixel; no source past the lines it covers.
    assert.match(readingOf({ frames: 1, readings, sourceImage }, [0], difference, { x: 7, y: 6, value: 0x94 }, 7, 5), /difference 3\.46$/);
    assert.doesNotMatch(readingOf({ frames: 1, readings, sourceImage }, [0], { lines: 5, pixels }, null, 7, 5), /source/);
  });

  test('moves the cursor by the keys, within the picture', () => {
    const cases = [
      // key, shift, cursor, read last: where it goes
      ['ArrowRight', false, null, null, { x: 0, y: 0 }],  // the first key shows it where it starts
      ['ArrowRight', false, null, { x: 30, y: 40 }, { x: 30, y: 40 }],
      ['ArrowRight', false, { x: 30, y: 40 }, null, { x: 31, y: 40 }],
      ['ArrowDown', true, { x: 30, y: 40 }, null, { x: 30, y: 48 }],
      ['ArrowLeft', true, { x: 3, y: 40 }, null, { x: 0, y: 40 }],
      ['ArrowUp', false, { x: 3, y: 0 }, null, { x: 3, y: 0 }],
      ['ArrowDown', true, { x: 3, y: 236 }, null, { x: 3, y: 239 }],
      ['End', false, { x: 3, y: 17 }, null, { x: 159, y: 17 }],
      ['Home', false, { x: 99, y: 17 }, null, { x: 0, y: 17 }],
      ['a', false, { x: 3, y: 17 }, null, null],
    ];
    for (const [key, shift, cursor, inspected, want] of cases) {
      assert.deepEqual(cursorAfter(key, shift, cursor, inspected), want, `${key}${shift ? ' with Shift' : ''} from ${JSON.stringify(cursor)}`);
    }
  });
});
