// The editor's connection (web/editor.js): requests answered in order, steps run one after
// another, the page busy until the last edit's files are offered, and a worker replaced.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { Editor } from '../../../web/editor.js';

// A worker that keeps what it is sent; `answer` replies as the real one does, in order.
class FakeWorker {
  constructor() { this.sent = []; this.ended = false; }
  postMessage(request) { this.sent.push(request); }
  terminate() { this.ended = true; }
  answer(data) { this.onmessage({ data }); }
}

function editorWith() {
  const told = [];
  const editor = new Editor({
    offers: (data) => told.push(['offers', data.offers]),
    busy: (on) => told.push(['busy', on]),
    failed: (error) => told.push(['failed', error.message]),
  });
  const worker = new FakeWorker();
  editor.attach(worker);
  return { editor, worker, told };
}

const settled = () => new Promise((resolve) => setTimeout(resolve, 0));

describe('the editor', () => {
  test('runs steps one after another, each answer to its request, and goes on after a step that fails', async () => {
    const { editor, worker, told } = editorWith();
    const order = [];
    editor.inTurn(async () => {
      order.push('first asks');
      const reply = await editor.ask({ edit: 1 });
      order.push(`first hears ${reply.n}`);
    });
    editor.inTurn(async () => {
      order.push('second asks');
      throw new Error('refused');
    });
    const third = editor.inTurn(async () => {
      const reply = await editor.ask({ origin: 3 });
      order.push(`third hears ${reply.n}`);
    });
    await settled();
    // The second step has not started while the first waits for its answer.
    assert.deepEqual(order, ['first asks']);
    assert.deepEqual(worker.sent, [{ edit: 1 }]);
    worker.answer({ n: 1 });
    await settled();
    assert.deepEqual(worker.sent, [{ edit: 1 }, { origin: 3 }]);
    worker.answer({ n: 3 });
    await third;
    assert.deepEqual(order, ['first asks', 'first hears 1', 'second asks', 'third hears 3']);
    assert.deepEqual(told, [['failed', 'refused']]);
  });

  test('is busy from the first edit begun until the files of the last are offered', () => {
    const { editor, worker, told } = editorWith();
    editor.begin();
    editor.begin();
    // The files sent unasked after an edit are offered, not taken as an answer.
    let answered = null;
    editor.ask({ edit: 2 }).then((reply) => { answered = reply; });
    worker.answer({ offers: ['a.mch'], previewMessages: [] });
    assert.deepEqual(told, [['busy', true], ['busy', true], ['offers', ['a.mch']]]);
    worker.answer({ offers: ['b.mch'], previewMessages: [] });
    assert.deepEqual(told.at(-1), ['busy', false]);
    // An answer that carries an outcome is an answer, though it names files.
    worker.answer({ offers: [], outcome: 'No picture' });
    return Promise.resolve().then(() => assert.deepEqual(answered, { offers: [], outcome: 'No picture' }));
  });

  test('holds one worker: another in its place ends it, answers what it owed and ends its edits', async () => {
    const { editor, worker, told } = editorWith();
    assert.equal(editor.attached, true);
    // An edit asked of the first worker and not answered when the picture is replaced.
    editor.begin();
    const owed = editor.ask({ edit: 5 });
    const next = new FakeWorker();
    editor.attach(next);
    assert.equal(worker.ended, true);
    assert.equal(next.ended, false);
    const reply = await owed;
    assert.equal(reply.replaced, true);
    assert.ok(reply.outcome);
    assert.deepEqual(told, [['busy', true], ['busy', false]]);
    // Its asker settles it as any refused edit: nothing is owed, and the next edit is busy again.
    editor.settle();
    assert.equal(editor.pending, 0);
    editor.begin();
    assert.deepEqual(told.at(-1), ['busy', true]);
    // The new worker's answers are its own requests'.
    const asked = editor.ask({ origin: 1 });
    next.answer({ origin: '' });
    assert.deepEqual(await asked, { origin: '' });
    editor.attach(null);
    assert.equal(next.ended, true);
    assert.equal(editor.attached, false);
  });
});
