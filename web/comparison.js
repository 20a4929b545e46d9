// The picture against its source, as the page draws it beside the picture: a bar for each scan line,
// the map's legend, and the means of the lines that differ most as mchview prints them.

// Each scan line's bar, as long as its mean against the largest mean, in the map's colour of it;
// `legend` holds the map's colours for differences 0, 0.1, ... 20, three bytes each.
export function drawBars(bars, difference, legend) {
  const draw = bars.getContext('2d');
  draw.clearRect(0, 0, bars.width, bars.height);
  const most = Math.max(...difference.means, 1e-9);
  for (const [line, mean] of difference.means.entries()) {
    const at = 3 * Math.min(200, Math.round(mean * 10));
    draw.fillStyle = `rgb(${legend[at]},${legend[at + 1]},${legend[at + 2]})`;
    draw.fillRect(0, line, Math.max(1, Math.round((bars.width * mean) / most)), 1);
  }
}

// The map's colours from 0 to 20, left to right, across the legend's canvas.
export function drawLegend(canvas, legend) {
  const row = new ImageData(canvas.width, 1);
  for (let i = 0; i < canvas.width; ++i) row.data.set([legend[3 * i], legend[3 * i + 1], legend[3 * i + 2], 255], 4 * i);
  canvas.getContext('2d').putImageData(row, 0, 0);
}

// The means of the lines that differ most as mchview prints them, by line, from its two lines
// ("... Scan lines that differ most: Y (M.MM), ...").
export function worstLineMeans(text) {
  const named = text.split('\n')[1].split(': ')[1].split(', ');
  return Object.fromEntries(named.map((line) => line.slice(0, -1).split(' (')));
}
