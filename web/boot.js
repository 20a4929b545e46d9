// The page's first script. The page's own script stands in the page gzip'd, in base 85, as the core's
// WebAssembly and the worker's script do (15 KB less page than its plain text): this unpacks it and
// runs it, and gives it the unpacking of the other two.
'use strict';

(() => {
  // The bytes of text in base 85 as web/pack-base85.mjs writes it: digits '!' to 'v' without '<',
  // five for each four bytes, and 2-4 for a last group of 1-3 bytes, read as if padded with the
  // highest digit.
  function fromBase85(text) {
    const bytes = new Uint8Array(Math.floor((text.length * 4) / 5));
    let out = 0;
    for (let at = 0; at < text.length; at += 5) {
      let value = 0;
      for (let i = 0; i < 5; ++i) {
        const c = at + i < text.length ? text.charCodeAt(at + i) : 118;
        value = value * 85 + (c < 60 ? c - 33 : c - 34);
      }
      for (let i = 0; i < 4 && out < bytes.length; ++i) bytes[out++] = Math.floor(value / 2 ** (24 - 8 * i)) % 256;
    }
    return bytes;
  }

  const state = document.getElementById('state');
  if (typeof DecompressionStream !== 'function' || typeof WebAssembly !== 'object' || typeof Worker !== 'function') {
    state.textContent = 'The page cannot convert here: this browser runs no WebAssembly, or cannot unpack it; ' +
      'a browser of 2023 or later will do (Chrome 95, Firefox 113, Safari 16.4).';
    return;
  }
  // What a script element of the page holds, unpacked, as a Response to read it from.
  self.mchpackUnpack = (id) => new Response(new Blob([fromBase85(document.getElementById(id).textContent.trim())])
    .stream().pipeThrough(new DecompressionStream('gzip')));
  self.mchpackUnpack('page-script').arrayBuffer().then((bytes) => {
    const script = document.createElement('script');
    script.src = URL.createObjectURL(new Blob([bytes], { type: 'text/javascript' }));
    document.body.append(script);
  }, (error) => { state.textContent = `The page cannot convert here: ${error.message}.`; });
})();
