// The reading of a choice of files (web/choice.js): which pictures, palette and source it holds, or
// why none, for any order and any names; tables for the cases people meet, properties over random
// sets of names.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fc from 'fast-check';
import { choiceOf, fromFolder, imageAloneOf, imageKindOf, kExpected, kMostBytes, planOf, tooLarge } from '../../../web/choice.js';

const listings = (base) => ['.rp', '.rp.ini', '.pmg', '.mic'].map((ending) => `${base}${ending}`);
const entries = (names, images = []) => names.map((name) => ({ name, file: { name }, image: images.includes(name) }));
const summary = (plan) => (plan.problem ? { problem: plan.problem }
  : { pictures: plan.pictures.map(({ kind, name }) => `${kind}:${name}`), palette: plan.palette?.name ?? null,
    source: plan.source?.name ?? null });

// A picture's base name as the optimiser's users write them: letters, digits, dots, dashes, spaces.
const baseName = fc.stringMatching(/^[A-Za-z0-9][A-Za-z0-9 ._-]{0,11}$/).filter((name) => !/\.(rp|ini|pmg|mic|mch|act|pal)$/i.test(name));

describe('a choice of files', () => {
  test('is an image to make a picture of only where the image is alone, or with one palette', () => {
    const alone = (names, images) => {
      const found = imageAloneOf(entries(names, images));
      return found && { source: found.source.name, palette: found.palette?.name ?? null };
    };
    assert.deepEqual(alone(['photo.jpg'], ['photo.jpg']), { source: 'photo.jpg', palette: null });
    assert.deepEqual(alone(['my.PAL', 'photo.png'], ['photo.png']), { source: 'photo.png', palette: 'my.PAL' });
    for (const [names, images] of [[['photo.jpg', 'a.jpg'], ['photo.jpg', 'a.jpg']], [['photo.jpg', 'a.act', 'b.pal'], ['photo.jpg']],
      [['photo.jpg', 'castle.mch'], ['photo.jpg']], [[...listings('castle.png'), 'photo.jpg'], ['photo.jpg']],
      [['a.act'], []], [['notes.txt'], []]]) {
      assert.equal(alone(names, images), null, names.join(' '));
    }
  });

  test('gives the pictures, the palette and the source that people choose', () => {
    const cases = [
      [listings('castle.png'), { pictures: ['listings:castle'], palette: null, source: null }],
      [[...listings('Castle.PNG'), 'castle.act'], { pictures: ['listings:Castle'], palette: 'castle.act', source: null }],
      [['b.mch', 'a.mch'], { pictures: ['mch:a', 'mch:b'], palette: null, source: null }],
      [['frame10.mch', ...listings('frame9.png')], { pictures: ['listings:frame9', 'mch:frame10'], palette: null, source: null }],
      [[...listings('x.png'), 'x.mch'], { pictures: ['mch:x-frame1', 'listings:x-frame2'], palette: null, source: null }],
      [[...listings('castle.png'), 'photo.jpg'], { pictures: ['listings:castle'], palette: null, source: 'photo.jpg' }],
      [['a.mch', 'b.mch', 'c.mch'], { problem: kExpected }],
      [['castle.act'], { problem: kExpected }],
      [[...listings('castle.png').slice(1)], { problem: `Missing: castle.png.rp. ${kExpected}` }],
      [['a.mch', 'notes.txt'], { problem: `Not a file of a picture: notes.txt. ${kExpected}` }],
      [['a.mch', 'a.rp', 'a.rp'], { problem: `a.rp was chosen twice. ${kExpected}` }],
    ];
    for (const [names, expected] of cases) assert.deepEqual(summary(planOf(entries(names, ['photo.jpg']))), expected, names.join(' '));
    assert.deepEqual(summary(planOf(entries(['a.mch', 'one.png', 'two.gif'], ['one.png', 'two.gif']))),
      { problem: `Images chosen: one.png, two.gif; a picture is compared with one. ${kExpected}` });
  });

  test('is the same plan in any order of the files', () => {
    fc.assert(fc.property(fc.uniqueArray(baseName, { minLength: 1, maxLength: 2 }), fc.boolean(), fc.boolean(), fc.integer(),
      (bases, palette, source, seed) => {
        const names = [...bases.flatMap((base) => listings(`${base}.png`)), ...(palette ? ['colours.pal'] : []), ...(source ? ['photo.bmp'] : [])];
        const shuffled = fc.sample(fc.shuffledSubarray(names, { minLength: names.length, maxLength: names.length }), { seed, numRuns: 1 })[0];
        const plan = summary(planOf(entries(shuffled, ['photo.bmp'])));
        assert.deepEqual(plan, summary(planOf(entries(names, ['photo.bmp']))));
        if (plan.problem) return;
        assert.equal(plan.palette, palette ? 'colours.pal' : null);
        assert.equal(plan.source, source ? 'photo.bmp' : null);
        // Two pictures come in the order of their names as people count, and never under one name.
        assert.equal(plan.pictures.length, bases.length);
        assert.equal(new Set(plan.pictures).size, plan.pictures.length);
      }));
  });

  test('names what is missing, whichever listing it is', () => {
    fc.assert(fc.property(baseName, fc.integer({ min: 0, max: 3 }), (base, left) => {
      const names = listings(`${base}.png`);
      const [missing] = names.splice(left, 1);
      assert.equal(planOf(entries(names)).problem, `Missing: ${missing}. ${kExpected}`);
    }));
  });

  test('orders two frames by the numbers in their names', () => {
    fc.assert(fc.property(fc.integer({ min: 0, max: 10000 }), fc.integer({ min: 0, max: 10000 }), (a, b) => {
      fc.pre(a !== b);
      const plan = planOf(entries([`frame${a}.mch`, `frame${b}.mch`]));
      assert.deepEqual(plan.pictures.map((picture) => picture.name), [`frame${Math.min(a, b)}`, `frame${Math.max(a, b)}`]);
    }));
  });

  test('tells an image by its first bytes', () => {
    const table = [
      [[0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0], 'png'],
      [[0xff, 0xd8, 0xff, 0xe0], 'jpeg'],
      [[0x47, 0x49, 0x46, 0x38, 0x39, 0x61], 'gif'],
      [[0x42, 0x4d, 0x36], 'bmp'],
      [[0x89, 0x50, 0x4e, 0x47], null],  // cut short
      [[], null],
      [[0x3b, 0x20, 0x6c], null],  // a listing's "; l"
    ];
    for (const [bytes, kind] of table) assert.equal(imageKindOf(new Uint8Array(bytes)), kind, bytes.join(' '));
  });

  test('refuses more bytes than the page takes, and takes as many', () => {
    assert.equal(tooLarge([kMostBytes - 1, 1]), null);
    assert.match(tooLarge([kMostBytes, 1]), /^The files chosen hold 256\.0 MiB, more than the 256\.0 MiB/);
  });

  test('reads a folder as mchview DIR does', () => {
    const fixed = ['output.png.rp', 'output.png.rp.ini', 'output.png.pmg', 'output.png.mic'].map((name) => ({ name }));
    assert.deepEqual(fromFolder('castle', [...fixed, { name: 'preview.png' }]).map((entry) => entry.name).sort(),
      listings('castle.png').sort());
    assert.deepEqual(fromFolder('frames', [{ name: 'a.mch' }, { name: 'notes.txt' }]).map((entry) => entry.name), ['a.mch']);
    assert.match(fromFolder('empty', fixed.slice(1)).problem, /^The folder empty holds neither output\.png\.rp/);
    assert.deepEqual(choiceOf([{ name: 'x.act' }], new Map([['f', [{ name: 'a.mch' }]]])).map((entry) => entry.name), ['x.act', 'a.mch']);
    assert.ok(choiceOf([], new Map([['f', []]])).problem);
  });
});
