// The page's state in one place: the picture shown, the pixel the readout names, the arrow keys'
// cursor, the pixel selected for retouching, its nearest value to the source, the edits and the
// value that painting sets. The parts change it with `update` and follow what they show with
// `follow`; none keeps a copy of its own. Needs no browser.
import { EditHistory } from './history.js';

const initial = () => ({
  shown: null,      // the picture shown, as the worker made it: frames, images, readings, previews, messages
  inspected: null,  // the picture pixel that the readout names, { x, y }, or null
  cursor: null,     // the pixel that the arrow keys move, { x, y }, or null before the first key
  selected: null,   // the picture pixel selected for retouching, { x, y }, or null
  nearest: null,    // the palette's value nearest to the source at the pixel selected, { x, y, value }
  edits: new EditHistory(),
  paintBits: null,  // the bitmap value that painting sets: the last one chosen for this picture
});

export class PageState {
  // And the image shown of a picture of two frames, by the frame choice (0 the first frame, 1 the
  // second, 2 and 3 blends), which stays as chosen from picture to picture.
  #values = { ...initial(), image: 0 };
  #followers = [];

  get shown() { return this.#values.shown; }
  get inspected() { return this.#values.inspected; }
  get cursor() { return this.#values.cursor; }
  get selected() { return this.#values.selected; }
  get nearest() { return this.#values.nearest; }
  get edits() { return this.#values.edits; }
  get paintBits() { return this.#values.paintBits; }
  get image() { return this.#values.image; }

  // Sets the fields given. Once all are set, each follower of a field that took another value is
  // called, once, in the order they began to follow, with the names of the fields that did.
  update(changes) {
    const changed = [];
    for (const [field, value] of Object.entries(changes)) {
      if (!(field in this.#values)) throw new Error(`the page holds no ${field}`);
      if (this.#values[field] === value) continue;
      this.#values[field] = value;
      changed.push(field);
    }
    this.#tell(changed);
  }

  // Says that what a field holds changed within it (the edits recorded to, the picture drawn anew):
  // its followers are called as for a new value.
  touched(...fields) {
    for (const field of fields) if (!(field in this.#values)) throw new Error(`the page holds no ${field}`);
    this.#tell(fields);
  }

  // A new picture, or none: everything else but the image chosen as a page that has just opened has it.
  reset(shown) {
    this.update({ ...initial(), shown });
  }

  // Calls `follower(changed)` after each update that changes one of `fields`.
  follow(fields, follower) {
    this.#followers.push({ fields, follower });
  }

  #tell(changed) {
    if (changed.length === 0) return;
    for (const { fields, follower } of this.#followers) {
      const theirs = changed.filter((field) => fields.includes(field));
      if (theirs.length > 0) follower(theirs);
    }
  }
}
