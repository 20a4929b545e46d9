// The page's state (web/page-state.js): who is told of a change, and what a new picture resets.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { PageState } from '../../../web/page-state.js';

// A state with followers of their fields that write down each call as "name:fields".
function followed(followers) {
  const state = new PageState();
  const heard = [];
  for (const [name, fields] of followers) state.follow(fields, (changed) => heard.push(`${name}:${changed.join(',')}`));
  return { state, heard };
}

describe('the page\'s state', () => {
  test('tells each follower once an update, in the order they followed, of the fields that took a new value', () => {
    const { state, heard } = followed([['picture', ['shown', 'image']], ['readout', ['inspected', 'shown']], ['cursor', ['cursor']]]);
    const shown = { frames: 1 };
    state.update({ shown, inspected: { x: 1, y: 2 } });
    assert.deepEqual(heard, ['picture:shown', 'readout:shown,inspected']);
    assert.equal(state.shown, shown);
    heard.length = 0;
    // The same values again change nothing, and no one is told.
    state.update({ shown, cursor: null });
    assert.deepEqual(heard, []);
    state.update({ cursor: { x: 0, y: 0 }, image: 2 });
    assert.deepEqual(heard, ['picture:image', 'cursor:cursor']);
    // A change within what a field holds is told as a new value.
    heard.length = 0;
    state.touched('shown');
    assert.deepEqual(heard, ['picture:shown', 'readout:shown']);
    assert.throws(() => state.update({ shwon: shown }), /no shwon/);
    assert.throws(() => state.touched('edit'), /no edit/);
  });

  test('a follower that updates is heard by the others in full', () => {
    const state = new PageState();
    const seen = [];
    state.follow(['selected'], () => state.update({ nearest: null }));
    state.follow(['nearest'], () => seen.push(state.nearest));
    state.update({ nearest: { x: 1, y: 1, value: 4 } });
    state.update({ selected: { x: 2, y: 2 } });
    assert.deepEqual(seen, [{ x: 1, y: 1, value: 4 }, null]);
  });

  test('a new picture starts with no pixel named, no cursor, no selection, no edits and no value to paint, in the image chosen', () => {
    const { state, heard } = followed([['all', ['shown', 'inspected', 'cursor', 'selected', 'nearest', 'edits', 'paintBits', 'image']]]);
    state.update({ shown: { frames: 2 }, inspected: { x: 1, y: 1 }, cursor: { x: 1, y: 1 }, selected: { x: 1, y: 1 },
      nearest: { x: 1, y: 1, value: 2 }, paintBits: 3, image: 1 });
    state.edits.record({ slot: 0 });
    const edits = state.edits;
    heard.length = 0;
    const next = { frames: 1 };
    state.reset(next);
    assert.deepEqual(heard, ['all:shown,inspected,cursor,selected,nearest,edits,paintBits']);
    assert.equal(state.shown, next);
    assert.notEqual(state.edits, edits);
    assert.equal(state.edits.count, 0);
    assert.deepEqual([state.inspected, state.cursor, state.selected, state.nearest, state.paintBits], [null, null, null, null, null]);
    assert.equal(state.image, 1);
  });
});
