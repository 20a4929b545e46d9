// The files the page offers to save, as links in a list: each a blob URL of the page's own, given
// back when the list is made anew.

export class OfferedFiles {
  // `title`, the list's heading, shows only while a file is offered.
  constructor(list, title = null) {
    this.list = list;
    this.title = title;
    this.urls = [];
  }

  // Offers the bytes as a file to save; gives the list item that offers it.
  offer({ name, bytes, type }) {
    const url = URL.createObjectURL(new Blob([bytes], { type }));
    this.urls.push(url);
    const link = document.createElement('a');
    link.href = url;
    link.download = name;
    link.textContent = name;
    const item = document.createElement('li');
    item.append(link, ` (${bytes.length} bytes)`);
    this.list.append(item);
    if (this.title) this.title.hidden = false;
    return item;
  }

  // Takes back every file offered.
  clear() {
    for (const url of this.urls) URL.revokeObjectURL(url);
    this.urls = [];
    this.list.replaceChildren();
    if (this.title) this.title.hidden = true;
  }
}
