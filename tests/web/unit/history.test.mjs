// The edit history (web/history.js): random runs of edits, undos, redos and saves held against a
// plain model of it, and what counts as not saved.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fc from 'fast-check';
import { EditHistory } from '../../../web/history.js';

describe('the edit history', () => {
  test('undoes and redoes as a list with a place in it, and knows what is saved', () => {
    const step = fc.oneof(fc.constant('undo'), fc.constant('redo'), fc.constant('save'), fc.integer({ min: 0, max: 99 }));
    fc.assert(fc.property(fc.array(step, { maxLength: 60 }), (steps) => {
      const history = new EditHistory();
      // The model: every edit made, how many are in effect, and the edits in effect when saved.
      let made = [];
      let inEffect = 0;
      let saved;
      for (const s of steps) {
        if (s === 'undo') {
          assert.equal(history.undo(), inEffect > 0 ? made[--inEffect] : null);
        } else if (s === 'redo') {
          assert.equal(history.redo(), inEffect < made.length ? made[inEffect++] : null);
        } else if (s === 'save') {
          history.saved();
          saved = made.slice(0, inEffect);
        } else {
          const edit = { s };
          made = [...made.slice(0, inEffect), edit];
          inEffect += 1;
          history.record(edit);
        }
        assert.deepEqual(history.done, made.slice(0, inEffect));
        assert.equal(history.undone.length, made.length - inEffect);
        const same = saved !== undefined && saved.length === inEffect && saved.every((edit, i) => edit === made[i]);
        assert.equal(history.unsaved, saved === undefined ? inEffect > 0 : !same);
      }
    }));
  });

  test('an edit made after an undo is not the saved one, though as many are in effect', () => {
    const history = new EditHistory();
    history.record('a');
    history.saved();
    history.undo();
    history.record('b');
    assert.equal(history.count, 1);
    assert.equal(history.unsaved, true);
    history.undo();
    assert.equal(history.redo(), 'b');
    assert.equal(history.unsaved, true);
  });
});
