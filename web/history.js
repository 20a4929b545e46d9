// The edits of a picture: those in effect, last last, and those undone, which a redo makes again; and
// which of them the files saved last hold. Needs no browser: an edit is any value.

export class EditHistory {
  constructor(done = []) {
    this.done = [...done];
    this.undone = [];
    // The last edit in effect when the files were saved, or null for none; undefined before any save.
    this.savedAt = undefined;
  }

  get count() { return this.done.length; }
  get last() { return this.done.at(-1) ?? null; }

  // A new edit: what was undone can no longer be redone.
  record(edit) {
    this.done.push(edit);
    this.undone = [];
  }

  // The edit that an undo takes back, now undone; null where there is none.
  undo() { return this.#move(this.done, this.undone); }
  // The edit that a redo makes again, now in effect; null where there is none.
  redo() { return this.#move(this.undone, this.done); }

  // The files were saved as the edits in effect now make them.
  saved() { this.savedAt = this.last; }

  // Whether the edits in effect are in no files saved: a picture with edits that were never saved,
  // or that has others now than when it was.
  get unsaved() {
    if (this.savedAt === undefined) return this.done.length > 0;
    return this.last !== this.savedAt;
  }

  #move(from, to) {
    const edit = from.pop();
    if (edit === undefined) return null;
    to.push(edit);
    return edit;
  }
}
