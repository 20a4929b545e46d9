// The pictures worked on, kept in the browser's storage for the page (IndexedDB): each picture's
// chosen files, its edits in effect and a small image of it, under an id of its own, so that a new
// choice, a reload or a second tab of the page never takes the place of another picture.

const kDatabase = 'mchpack';
const kVersion = 2;
const kStore = 'pictures';
// Pictures without edits are kept up to this many in all; those with edits until they are forgotten.
export const kMostKept = 12;

// A new picture's id, unlike any other tab's.
export const newId = () => `${Date.now().toString(36)}-${Math.random().toString(36).slice(2, 10)}`;

// The store, or null where the browser keeps nothing for the page (a private window, storage
// turned off).
export function openStore() {
  return new Promise((resolve) => {
    try {
      const request = indexedDB.open(kDatabase, kVersion);
      request.onupgradeneeded = (event) => {
        const database = request.result;
        const pictures = database.createObjectStore(kStore, { keyPath: 'id' });
        // The page kept one picture before: it becomes the first of the list.
        if (event.oldVersion === 1) {
          const old = request.transaction.objectStore('picture');
          old.get('shown').onsuccess = ({ target }) => {
            const record = target.result;
            if (record) pictures.put({ ...record, id: newId(), names: [], thumbnail: '', updated: Date.now() });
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

  #request(mode, action) {
    return new Promise((resolve, reject) => {
      const transaction = this.database.transaction(kStore, mode);
      const request = action(transaction.objectStore(kStore));
      // A write is kept once its transaction completes; a quota that is full fails it there.
      transaction.oncomplete = () => resolve(request.result);
      transaction.onerror = () => reject(transaction.error ?? request.error);
      transaction.onabort = () => reject(transaction.error ?? new Error('the browser refused to keep it'));
    });
  }

  // Every picture kept, the last worked on first.
  async all() {
    const records = await this.#request('readonly', (store) => store.getAll());
    return records.sort((a, b) => b.updated - a.updated);
  }

  get(id) { return this.#request('readonly', (store) => store.get(id)); }
  remove(id) { return this.#request('readwrite', (store) => store.delete(id)); }

  // Keeps a picture, and lets go of the oldest pictures without edits beyond kMostKept.
  async put(record) {
    await this.#request('readwrite', (store) => store.put({ ...record, updated: Date.now() }));
    const records = await this.all();
    const spare = records.slice(kMostKept).filter((kept) => kept.done.length === 0 && kept.id !== record.id);
    for (const kept of spare) await this.remove(kept.id);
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
