// Retouching's rules and words (web/retouch.js): the frame edited, a pixel's value, the pixels a
// stroke crosses, the controls for a pixel, and colour values as people write them.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { bitsAt, controlsAt, editedSlot, hintOf, originText, strokeChanges, valueOf } from '../../../web/retouch.js';

const kPixels = 160 * 240;
// A frame whose pixel (x, y) has colour value 2x from register x % 8 (COLBAK, COLOR0-2, players),
// each bitmap value b there giving colour 16b + 2, and COLBAK from register y % 8.
const frame = {
  readings: Int16Array.from({ length: kPixels }, (_, at) => (((at % 160) % 8) << 8) | ((2 * (at % 160)) & 0xff)),
  choices: Uint8Array.from({ length: kPixels * 5 }, (_, i) => (i < kPixels * 4 ? 16 * (i % 4) + 2 : Math.floor((i - kPixels * 4) / 160) % 8)),
};
const shown = {
  frames: 1,
  retouchable: [true],
  readings: [frame.readings],
  choices: [frame.choices],
  palette: Uint8Array.from({ length: 256 * 3 }, (_, i) => i % 256),
};

describe('retouching', () => {
  test('edits the frame shown alone, where a worker holds it and it can be retouched', () => {
    const two = { ...shown, frames: 2, retouchable: [true, false] };
    const cases = [
      // picture, image shown, held by a worker: the frame edited
      [two, 0, true, 0],
      [two, 1, true, null],   // this frame cannot be retouched
      [two, 2, true, null],   // a blend
      [two, 3, true, null],
      [two, 0, false, null],
      [null, 0, true, null],
    ];
    for (const [picture, image, editable, slot] of cases) assert.equal(editedSlot(picture, image, editable), slot, `${image} ${editable}`);
  });

  test('gives a pixel the bitmap value of its register: COLOR0-2 are 1-3, all else 0', () => {
    assert.deepEqual([0, 1, 2, 3, 4, 7, 8].map((x) => bitsAt(shown, 0, { x, y: 5 })), [0, 1, 2, 3, 0, 0, 0]);
  });

  test('paints every pixel along a stroke once, but those that have the value already', () => {
    const none = () => 0;
    // A stroke that starts paints where it starts; one that goes on, from the pixel after the last.
    assert.deepEqual(strokeChanges(null, { x: 4, y: 4 }, 2, none), [{ kind: 'pixel', x: 4, y: 4, value: 2 }]);
    const line = strokeChanges({ x: 0, y: 0 }, { x: 6, y: 2 }, 1, none);
    assert.deepEqual(line.map(({ x, y }) => [x, y]), [[1, 0], [2, 1], [3, 1], [4, 1], [5, 2], [6, 2]]);
    // A quick drag far across: no gap between pixels painted, none painted twice.
    const far = strokeChanges({ x: 10, y: 200 }, { x: 150, y: 20 }, 3, none);
    assert.equal(far.length, 180);
    for (let i = 1; i < far.length; ++i) {
      assert.ok(Math.abs(far[i].x - far[i - 1].x) <= 1 && Math.abs(far[i].y - far[i - 1].y) <= 1);
    }
    assert.equal(new Set(far.map(({ x, y }) => `${x},${y}`)).size, far.length);
    // Pixels of the value already are left as they are.
    const odd = ({ x }) => (x % 2 === 1 ? 1 : 0);
    assert.deepEqual(strokeChanges({ x: 0, y: 9 }, { x: 4, y: 9 }, 1, odd).map(({ x }) => x), [2, 4]);
    // A move within the pixel painted last paints it again only where it has another value.
    assert.deepEqual(strokeChanges({ x: 3, y: 3 }, { x: 3, y: 3 }, 1, () => 1), []);
  });

  test('shows for a pixel each value\'s colour, register and value, pressed for its own, and its colour value', () => {
    const { values, colour, source } = controlsAt(shown, 0, { x: 2, y: 3 });
    assert.equal(colour, 4);
    assert.equal(source, 2);
    assert.deepEqual(values.map(({ register, value, pressed }) => [register, value, pressed]), [
      ['COLOR2', '$02', false],  // value 0 shows COLBAK's colour, from the register of line 3 % 8
      ['COLOR0', '$12', false],
      ['COLOR1', '$22', true],
      ['COLOR2', '$32', false],
    ]);
    assert.deepEqual(values[1].rgb, [54, 55, 56]);
    // A pixel of a player's colour has value 0.
    assert.deepEqual(controlsAt(shown, 0, { x: 5, y: 0 }).values.map(({ pressed }) => pressed), [true, false, false, false]);
  });

  test('says what can be done, and where a colour has its value', () => {
    assert.match(hintOf(false, null, null), /cannot be retouched here/);
    assert.match(hintOf(true, null, { x: 1, y: 1 }), /^Choose the first or the second frame/);
    assert.equal(hintOf(true, 0, { x: 7, y: 9 }), 'Pixel x 7, y 9: set it to one of the four values, or give its colour a new value.');
    assert.match(hintOf(true, 0, null), /^Select a pixel/);
    assert.match(originText('', 2, 'output'), /^COLOR1 was not set by a load here/);
    assert.equal(originText('.rp\n12\n lda #$34\n0', 1, 'output'), 'COLOR0 has this value from line 12 of output.png.rp: lda #$34');
    assert.equal(originText('.rp.ini\n3\n lda #$34\n1', 1, 'a'),
      'COLOR0 has this value from line 3 of a.png.rp.ini: lda #$34 (1 other store takes this value and changes with it)');
    assert.match(originText('.rp\n3\nsta COLOR0\n4', 1, 'a'), /\(4 other stores take this value and change with it\)$/);
  });

  test('reads a colour value as a person writes it', () => {
    const cases = [['$1f', 31], ['$F', 15], ['1F', 31], ['0a', 10], ['12', 0x12], ['255', 255], ['7', 7], [' $ff ', 255],
      ['256', null], ['$100', null], ['-1', null], ['', null], ['$', null], ['1.5', null], ['ff0', null], ['0x1f', null]];
    for (const [text, value] of cases) assert.equal(valueOf(text), value, text);
  });
});
