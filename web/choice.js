// What a choice of files is: one or two pictures (each four listings or an .mch), a palette, and the
// image the picture was made from; or the reason it is none of these. Needs no browser: the files
// are anything with a name, and an image is told by its first bytes.

export const kListingEndings = ['.rp.ini', '.rp', '.pmg', '.mic'];
export const kFixedNames = ['output.png.rp.ini', 'output.png.rp', 'output.png.pmg', 'output.png.mic'];
// Files the page takes into its memory at most, all chosen files together.
export const kMostBytes = 256 * 1024 * 1024;
// The first bytes that tell an image's format, as many as imageKindOf looks at.
export const kSignatureBytes = 8;
export const kExpected =
  'Choose the four files of a picture (NAME.rp, NAME.rp.ini, NAME.pmg and NAME.mic), or one .mch ' +
  'file; or two pictures (two sets of four files, two .mch files, or one of each) for a two-frame ' +
  'picture; and, if you like, one .act or .pal palette file and the image the picture was made from ' +
  '(PNG, JPEG, BMP or GIF).';

const lower = (name) => name.toLowerCase();
const endingOf = (name) => kListingEndings.find((ending) => lower(name).endsWith(ending));
const withoutEnding = (name, ending) => name.slice(0, name.length - ending.length);
// The picture's name: the listings' common start without ".png", or the .mch file's without ".mch".
const pictureName = (base) => (lower(base).endsWith('.png') ? base.slice(0, -4) : base);

// Names in the order people count them: "frame9" before "frame10".
export const byName = (a, b) => a.localeCompare(b, undefined, { numeric: true });

// Whether a file is one the choice takes by its name: a listing, an .mch or a palette.
export const takenByName = (name) => Boolean(endingOf(name)) || ['.mch', '.act', '.pal'].some((ending) => lower(name).endsWith(ending));

// The format of an image by its first bytes: 'png', 'jpeg', 'bmp' or 'gif'; null for any other file.
export function imageKindOf(bytes) {
  const starts = (...signature) => signature.every((byte, i) => bytes[i] === byte);
  if (starts(0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a)) return 'png';
  if (starts(0xff, 0xd8, 0xff)) return 'jpeg';
  if (starts(0x47, 0x49, 0x46, 0x38)) return 'gif';
  if (starts(0x42, 0x4d)) return 'bmp';
  return null;
}

// An image chosen alone, with a palette if one: the image to make a picture of, { source, palette },
// each an entry; null for any other choice.
export function imageAloneOf(entries) {
  const images = entries.filter((entry) => entry.image);
  const palettes = entries.filter((entry) => ['.act', '.pal'].some((ending) => lower(entry.name).endsWith(ending)));
  if (images.length !== 1 || palettes.length > 1 || images.length + palettes.length !== entries.length) return null;
  return { source: images[0], palette: palettes[0] ?? null };
}

// The plan of a choice: its entries are { name, file, image }, `image` true for a file whose first
// bytes are an image's. Gives { pictures, palette, source }, or { problem }.
export function planOf(entries) {
  const pictures = [];
  const groups = new Map();
  let palette = null;
  const images = [];
  const others = [];
  for (const { name, file, image } of entries) {
    const ending = endingOf(name);
    if (ending) {
      const base = withoutEnding(name, ending);
      if (!groups.has(base)) groups.set(base, {});
      const group = groups.get(base);
      if (group[ending]) return { problem: `${name} was chosen twice. ${kExpected}` };
      group[ending] = file;
    } else if (lower(name).endsWith('.mch')) {
      pictures.push({ kind: 'mch', base: name.slice(0, -4), name: name.slice(0, -4), file });
    } else if ((lower(name).endsWith('.act') || lower(name).endsWith('.pal')) && palette === null) {
      palette = file;
    } else if (image) {
      images.push({ name, file });
    } else {
      others.push(name);
    }
  }
  for (const [base, group] of groups) {
    const missing = kListingEndings.filter((ending) => !group[ending]).map((ending) => base + ending);
    if (missing.length > 0) return { problem: `Missing: ${missing.join(', ')}. ${kExpected}` };
    pictures.push({ kind: 'listings', base, name: pictureName(base), group });
  }
  if (others.length > 0) return { problem: `Not a file of a picture: ${others.join(', ')}. ${kExpected}` };
  if (images.length > 1) {
    return { problem: `Images chosen: ${images.map((image) => image.name).sort(byName).join(', ')}; a picture is compared with one. ${kExpected}` };
  }
  if (pictures.length === 0 || pictures.length > 2) return { problem: kExpected };
  // Two pictures in the order of their names; two of one name are offered under names that say which
  // frame each is.
  pictures.sort((a, b) => byName(a.base, b.base));
  if (pictures.length === 2 && pictures[0].name === pictures[1].name) {
    pictures.forEach((picture, slot) => { picture.name += `-frame${slot + 1}`; });
  }
  return { pictures, palette, source: images[0] ?? null };
}

// The reason files of that many bytes in all are not taken, or null.
export function tooLarge(sizes) {
  const total = sizes.reduce((sum, size) => sum + size, 0);
  if (total <= kMostBytes) return null;
  const mib = (bytes) => (bytes / 1048576).toFixed(1);
  return `The files chosen hold ${mib(total)} MiB, more than the ${mib(kMostBytes)} MiB this page takes into ` +
    'its memory. Convert them with mchpack on the command line.';
}

// The files of a folder, as `mchview DIR` reads one: its four listings under their fixed names,
// which make a picture named as the folder, or else its .mch files; its other files are passed over.
export function fromFolder(folder, files) {
  const listings = kFixedNames.map((fixed) => files.find((file) => file.name === fixed));
  const taken = listings.every(Boolean)
    ? listings.map((file, i) => ({ name: `${folder}.png${kListingEndings[i]}`, file }))
    : files.filter((file) => lower(file.name).endsWith('.mch')).map((file) => ({ name: file.name, file }));
  if (taken.length === 0) {
    return { problem: `The folder ${folder} holds neither ${kFixedNames.join(', ')} nor an .mch file.` };
  }
  return taken;
}

// Chosen files and folders (a Map of a folder's name to its files) as one choice: its entries, or
// the problem of a folder.
export function choiceOf(files, folders) {
  const entries = files.map((file) => ({ name: file.name, file }));
  for (const [folder, inFolder] of folders) {
    const taken = fromFolder(folder, inFolder);
    if (taken.problem) return taken;
    entries.push(...taken);
  }
  return entries;
}
