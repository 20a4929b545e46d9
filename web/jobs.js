// The page's jobs in workers: the core's WebAssembly compiled once, and a worker of its own for each
// choice, started ahead so that the next choice finds one ready. Ending a job ends its worker, and
// gives its memory back.

export class Jobs {
  constructor() {
    this.workerUrl = null;  // the worker's script, made once from the page's own text
    this.wasm = null;       // the core's WebAssembly, for every worker
    this.spare = null;      // a worker started and waiting for the next choice
    this.running = null;    // the worker of the choice in hand, and how to end its wait
  }

  // Takes the core and the worker's script; gives the programs' version once a worker can take a choice.
  start(wasm, workerUrl) {
    this.wasm = wasm;
    this.workerUrl = workerUrl;
    this.spare = this.#startWorker();
    return this.spare.ready;
  }

  // A worker of its own with the core started in it, for the caller to keep and end.
  worker() { return this.#startWorker(); }

  // A worker with the core started in it; `ready` gives the programs' version once it can take a choice.
  #startWorker() {
    const worker = new Worker(this.workerUrl);
    const ready = new Promise((resolve, reject) => {
      worker.onmessage = ({ data }) => resolve(data.version);
      worker.onerror = (event) => reject(new Error(event.message));
    });
    worker.postMessage({ wasm: this.wasm });
    return { worker, ready };
  }

  // Ends the worker of the choice in hand, and its memory with it; the next choice has a new one.
  stop() {
    if (!this.running) return;
    this.running.worker.terminate();
    this.running.end();
    this.running = null;
    this.spare = this.spare ?? this.#startWorker();
  }

  // The choice in hand, run in a worker of its own: gives what the worker made of it (null when a
  // newer choice or stop() ended it) and the worker, which the caller keeps or ends.
  async run(job, buffers) {
    const { worker, ready } = this.spare;
    this.spare = null;
    const current = { worker };
    this.running = current;
    const result = new Promise((resolve, reject) => {
      current.end = () => resolve(null);
      // The worker's first message says it is ready; the next one is the choice's result.
      ready.then(() => {
        worker.onmessage = ({ data }) => resolve(data);
        worker.onerror = (event) => reject(new Error(event.message || 'the worker stopped'));
        worker.postMessage(job, buffers);
      }, reject);
    });
    try {
      return { result: await result, worker };
    } finally {
      if (this.running === current) {
        this.running = null;
        this.spare = this.#startWorker();
      }
    }
  }
}
