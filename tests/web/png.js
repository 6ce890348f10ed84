// Reads the PNG files Chromium writes (8-bit RGB or RGBA, not interlaced) into RGBA pixels, and
// tells whether a picture is drawn whole: no cell of a grid over it is black or the bare page.
'use strict';
const zlib = require('zlib');

function decode(buffer) {
  let pos = 8, width = 0, height = 0, colorType = 0;
  const idat = [];
  while (pos < buffer.length) {
    const length = buffer.readUInt32BE(pos);
    const type = buffer.toString('ascii', pos + 4, pos + 8);
    const data = buffer.subarray(pos + 8, pos + 8 + length);
    if (type === 'IHDR') {
      width = data.readUInt32BE(0);
      height = data.readUInt32BE(4);
      if (data[8] !== 8 || data[12] !== 0) throw new Error('only 8-bit, non-interlaced PNG files are read');
      colorType = data[9];
    } else if (type === 'IDAT') {
      idat.push(data);
    }
    pos += 12 + length;
  }
  const channels = colorType === 6 ? 4 : colorType === 2 ? 3 : 0;
  if (!channels) throw new Error('PNG colour type ' + colorType + ' is not read');
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const stride = width * channels;
  const pixels = Buffer.alloc(width * height * 4);
  let previous = Buffer.alloc(stride);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    const line = Buffer.from(raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1)));
    for (let i = 0; i < stride; i++) {
      const a = i >= channels ? line[i - channels] : 0, b = previous[i], c = i >= channels ? previous[i - channels] : 0;
      let add = 0;
      if (filter === 1) add = a;
      else if (filter === 2) add = b;
      else if (filter === 3) add = (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        add = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      line[i] = (line[i] + add) & 255;
    }
    for (let x = 0; x < width; x++) {
      const o = (y * width + x) * 4;
      pixels[o] = line[x * channels];
      pixels[o + 1] = line[x * channels + 1];
      pixels[o + 2] = line[x * channels + 2];
      pixels[o + 3] = channels === 4 ? line[x * channels + 3] : 255;
    }
    previous = line;
  }
  return { width, height, pixels };
}

// The page's own background (index.html), seen where the game's canvas does not cover the page.
// What shows where the game has not drawn: the page behind the canvas, painted in this colour while a
// screenshot is taken (the page's own dark colour is one the game's panels can pass through as they
// fade in, and would pass for an undrawn cell).
const PAGE_BACKGROUND = [0xff, 0x00, 0xff];

// The cells (of a grid `columns` x `rows` over the picture) that are not drawn: nearly all of their
// pixels black, or the page's background.
function undrawnCells(image, columns, rows) {
  const bad = [];
  for (let row = 0; row < rows; row++) {
    for (let col = 0; col < columns; col++) {
      const x0 = Math.floor(col * image.width / columns), x1 = Math.floor((col + 1) * image.width / columns);
      const y0 = Math.floor(row * image.height / rows), y1 = Math.floor((row + 1) * image.height / rows);
      let black = 0, page = 0, count = 0;
      for (let y = y0; y < y1; y++) {
        for (let x = x0; x < x1; x++) {
          const o = (y * image.width + x) * 4;
          const r = image.pixels[o], g = image.pixels[o + 1], b = image.pixels[o + 2];
          if (r < 6 && g < 6 && b < 6) black++;
          if (Math.abs(r - PAGE_BACKGROUND[0]) <= 1 && Math.abs(g - PAGE_BACKGROUND[1]) <= 1 &&
              Math.abs(b - PAGE_BACKGROUND[2]) <= 1) page++;
          count++;
        }
      }
      if (black > count * 0.95 || page > count * 0.95) bad.push({ col, row, black: black / count, page: page / count });
    }
  }
  return bad;
}

module.exports = { decode, undrawnCells, PAGE_BACKGROUND };
