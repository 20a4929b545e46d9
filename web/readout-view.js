// The readout under the picture and the arrow keys' cursor over it: the pixel named in the words of
// web/readout.js, and the cursor drawn where it is. Both follow the page's state (web/page-state.js).
import { cursorAfter, kPictureHeight, kPictureWidth, readingOf, slotsOf } from './readout.js';

const $ = (id) => document.getElementById(id);

export class ReadoutPanel {
  // `events`: image(), the image shown; difference(), its difference from the source or null;
  // zoom(factor, ...at), the view zoomed around a point of the window, or its middle; follow(mark),
  // the view scrolled to show the cursor's mark.
  constructor(state, events) {
    this.state = state;
    this.events = events;
    state.follow(['shown', 'image', 'nearest'], () => this.inspect(state.inspected));
    state.follow(['cursor'], () => this.#showCursor());
  }

  // Names the pixel in the readout, or clears the readout for null.
  inspect(pixel) {
    const { shown } = this.state;
    const text = pixel && shown ? readingOf({ ...shown, sourceImage: shown.comparison?.sourceImage },
      slotsOf(shown.frames, this.events.image()), this.events.difference(), this.state.nearest, pixel.x, pixel.y) : null;
    this.state.update({ inspected: text ? pixel : null });
    $('pixel').textContent = text ?? '\u00a0';
  }

  // The cursor moved to a pixel, and that pixel read and selected.
  cursorTo(pixel) {
    this.state.update({ cursor: pixel, selected: pixel });
    this.inspect(pixel);
  }

  // The keys of the picture: the arrows move the cursor a pixel, with Shift 8; Home and End go to
  // the ends of its line; + and - zoom around it. The view follows the cursor.
  onKey(event) {
    if (!this.state.shown) return;
    const mark = $('cursor');
    if (['+', '=', '-'].includes(event.key) && !event.ctrlKey && !event.metaKey) {
      event.preventDefault();
      const box = mark.getBoundingClientRect();
      const at = this.state.cursor ? [box.left + box.width / 2, box.top + box.height / 2] : [];
      this.events.zoom(event.key === '-' ? 1 / 1.25 : 1.25, ...at);
      return;
    }
    const moved = cursorAfter(event.key, event.shiftKey, this.state.cursor, this.state.inspected);
    if (!moved) return;
    event.preventDefault();
    this.cursorTo(moved);
    this.events.follow(mark);
  }

  // The cursor of the arrow keys drawn over the picture where it is, or hidden before the first key.
  #showCursor() {
    const mark = $('cursor');
    const { cursor } = this.state;
    mark.hidden = !cursor;
    if (!cursor) return;
    mark.style.left = `${(100 * cursor.x) / kPictureWidth}%`;
    mark.style.top = `${(100 * cursor.y) / kPictureHeight}%`;
    mark.style.width = `${100 / kPictureWidth}%`;
    mark.style.height = `${100 / kPictureHeight}%`;
  }
}
