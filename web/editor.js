// The worker that holds the picture shown, for its edits: each request answered in turn, and the
// edits, undos and redos run one after another in the order asked. After an edit the worker also
// sends the picture's files as they now are, unasked. Needs no browser: the worker is anything
// with postMessage, onmessage and terminate.

// The outcome of a request that the worker replaced did not answer.
export const kReplaced = 'the picture was replaced before its edit was made';

export class Editor {
  // `events`: offers(data), the files the worker sent after an edit; busy(on), as each request
  // begins and as the last of those begun is over; failed(error), for a step that threw.
  constructor(events) {
    this.events = events;
    this.worker = null;
    this.replies = [];
    this.queue = Promise.resolve();
    this.pending = 0;
  }

  get attached() { return this.worker !== null; }

  // Holds `worker` (or none) in the place of the one held before, which ends. What that one still
  // owed is over: each request it had not answered is answered `{ replaced: true, outcome }`, and the
  // page is no longer busy with its edits (whose files it will never send).
  attach(worker) {
    if (this.worker && this.worker !== worker) this.worker.terminate();
    this.worker = worker;
    for (const resolve of this.replies.splice(0)) resolve({ replaced: true, outcome: kReplaced });
    if (this.pending > 0) {
      this.pending = 0;
      this.events.busy(false);
    }
    if (worker) worker.onmessage = ({ data }) => this.#heard(data);
  }

  // The worker's answer to `request`.
  ask(request) {
    return new Promise((resolve) => {
      this.replies.push(resolve);
      this.worker.postMessage(request);
    });
  }

  // Runs `step` after every step asked for before it has run.
  inTurn(step) {
    this.queue = this.queue.then(step).catch((error) => this.events.failed(error));
    return this.queue;
  }

  // The page is busy from the first `begin` until as many `settle`s: until the files of the picture as
  // each edit left it are offered.
  begin() {
    this.pending += 1;
    this.events.busy(true);
  }

  // (A request of a worker replaced, settled after it, is settled already.)
  settle() {
    if (this.pending === 0) return;
    this.pending -= 1;
    if (this.pending === 0) this.events.busy(false);
  }

  #heard(data) {
    if (data.offers && !data.outcome) {
      this.events.offers(data);
      this.settle();
      return;
    }
    this.replies.shift()?.(data);
  }
}
