// The pictures worked on, kept in the browser's storage for the page (IndexedDB): each picture's
// chosen files, its edits in effect and a small image of it, under an id of its own, so that a new
// choice, a reload or a second tab of the page never takes the place of another picture.

const kDatabase = 'mchpack';
const kVersion = 2;
// Each picture whole (its files and edits), and a summary of it for the list (its names, a small
// image, its count of edits, when it was last changed), which the list reads alone.
const kPictures = 'pictures';
const kSummaries = 'summaries';
// A request to the store that has not ended by then has failed: the page goes on without it.
const kPatienceMs = 20000;
// Pictures without edits are kept up to this many in all; those with edits until they are forgotten.
export const kMostKept = 12;

// A new picture's id, unlike any other tab's.
export const newId = () => `${Date.now().toString(36)}-${Math.random().toString(36).slice(2, 10)}`;

// (`copyOf`: the id of the picture a copy was opened from, which another tab showed.)
const summaryOf = ({ id, names, done, thumbnail, updated, copyOf = null }) =>
  ({ id, names, edits: done.length, thumbnail, updated, copyOf });

// The store, or null where the browser keeps nothing for the page (a private window, storage
// turned off).
export function openStore() {
  return new Promise((resolve) => {
    try {
      const request = indexedDB.open(kDatabase, kVersion);
      request.onupgradeneeded = (event) => {
        const database = request.result;
        const pictures = database.createObjectStore(kPictures, { keyPath: 'id' });
        const summaries = database.createObjectStore(kSummaries, { keyPath: 'id' });
        // The page kept one picture before: it becomes the first of the list.
        if (event.oldVersion === 1) {
          const old = request.transaction.objectStore('picture');
          old.get('shown').onsuccess = ({ target }) => {
            if (target.result) {
              const record = { ...target.result, id: newId(), names: [], thumbnail: '', updated: Date.now() };
              pictures.put(record);
              summaries.put(summaryOf(record));
            }
            database.deleteObjectStore('picture');
          };
        }
      };
      request.onsuccess = () => resolve(new Store(request.result));
      request.onerror = () => resolve(null);
      request.onblocked = () => resolve(null);
    } catch {
      resolve(null);
    }
  });
}

class Store {
  constructor(database) { this.database = database; }

  // Runs `action` on the stores named in one transaction: gives its last request's result once the
  // transaction completes, which is when a write is kept; a full quota fails it there.
  #request(names, mode, action) {
    return new Promise((resolve, reject) => {
      const transaction = this.database.transaction(names, mode);
      const request = action(...names.map((name) => transaction.objectStore(name)));
      const timer = setTimeout(() => reject(new Error('the browser did not answer')), kPatienceMs);
      transaction.oncomplete = () => {
        clearTimeout(timer);
        resolve(request.result);
      };
      const fail = (error) => {
        clearTimeout(timer);
        reject(error);
      };
      transaction.onerror = () => fail(transaction.error ?? request.error);
      transaction.onabort = () => fail(transaction.error ?? new Error('the browser refused to keep it'));
    });
  }

  // The summary of every picture kept, the last worked on first.
  async all() {
    const summaries = await this.#request([kSummaries], 'readonly', (store) => store.getAll());
    return summaries.sort((a, b) => b.updated - a.updated);
  }

  get(id) { return this.#request([kPictures], 'readonly', (store) => store.get(id)); }
  remove(id) { return this.#request([kPictures, kSummaries], 'readwrite', (pictures, summaries) => { pictures.delete(id); return summaries.delete(id); }); }

  // Keeps a picture, and lets go of the oldest pictures without edits beyond kMostKept.
  async put(record) {
    const kept = { ...record, updated: Date.now() };
    await this.#request([kPictures, kSummaries], 'readwrite', (pictures, summaries) => {
      pictures.put(kept);
      return summaries.put(summaryOf(kept));
    });
    const spare = (await this.all()).slice(kMostKept).filter((summary) => summary.edits === 0 && summary.id !== record.id);
    for (const summary of spare) await this.remove(summary.id);
  }
}

// The tabs of the page tell each other which picture each shows, so that a picture is written by
// one tab only: a tab that opens a picture another tab shows works on a copy of it.
export class Tabs {
  constructor(onChange) {
    this.holding = null;
    this.channel = typeof BroadcastChannel === 'function' ? new BroadcastChannel('mchpack-pictures') : null;
    if (!this.channel) return;
    this.channel.onmessage = ({ data }) => {
      if (data.ask && data.ask === this.holding) this.channel.postMessage({ held: data.ask });
      if (data.changed) onChange();
    };
  }

  // Whether another tab shows the picture: it answers within a moment.
  held(id) {
    if (!this.channel) return Promise.resolve(false);
    return new Promise((resolve) => {
      const listen = ({ data }) => { if (data.held === id) finish(true); };
      const finish = (answer) => {
        clearTimeout(timer);
        this.channel.removeEventListener('message', listen);
        resolve(answer);
      };
      const timer = setTimeout(() => finish(false), 200);
      this.channel.addEventListener('message', listen);
      this.channel.postMessage({ ask: id });
    });
  }

  // The list of pictures kept has changed: the other tabs show it anew.
  changed() { this.channel?.postMessage({ changed: true }); }
}
