// The GIF of a run: every picture a run shows becomes a frame of an
// animated GIF, the same as the native --record=FILE.gif writes with
// giflib: 640 x 480 as the canvas shows it, each frame after the first only
// the rectangle that changed (at least one pixel), 0.15 s a frame, looping
// for ever. The page has no giflib, so it compresses each frame here (LZW)
// when it is shown and keeps the compressed frames; the file is put
// together on download (app.js).
'use strict';

window.moxelGif = (function () {
  const PICTURE_WIDTH = 640;
  const PICTURE_HEIGHT = 480;
  const GIF_DELAY = 15;          // hundredths of a second
  const GIF_MOST_FRAMES = 2000;  // later pictures are not kept

  function newGif() {
    return {colours: new Map(), palette: [], frames: [], last: null};
  }

  // Palette indices of the canvas's pixels, each new colour the next index.
  function canvasIndices(gif, canvas) {
    const rgba = new Uint32Array(canvas.getContext('2d')
      .getImageData(0, 0, PICTURE_WIDTH, PICTURE_HEIGHT).data.buffer);
    const indices = new Uint8Array(rgba.length);
    let lastColour = -1, lastIndex = 0;   // runs of one colour look it up once
    for (let i = 0; i < rgba.length; i++) {
      if (rgba[i] === lastColour) {
        indices[i] = lastIndex;
        continue;
      }
      let index = gif.colours.get(rgba[i]);
      if (index === undefined) {
        index = Math.min(gif.palette.length, 255);
        if (gif.palette.length < 256) {
          gif.colours.set(rgba[i], index);
          gif.palette.push(rgba[i]);
        }
      }
      indices[i] = index;
      lastColour = rgba[i];
      lastIndex = index;
    }
    return indices;
  }

  // The smallest rectangle holding every pixel that differs from the frame
  // before; the whole picture for the first frame, one pixel for none.
  function changedBox(before, now) {
    if (!before) return {left: 0, top: 0, width: PICTURE_WIDTH, height: PICTURE_HEIGHT};
    let top = -1, bottom = -1, left = PICTURE_WIDTH, right = -1;
    for (let y = 0; y < PICTURE_HEIGHT; y++) {
      const row = y * PICTURE_WIDTH;
      let from = 0, to = PICTURE_WIDTH - 1;
      while (from < PICTURE_WIDTH && before[row + from] === now[row + from]) from++;
      if (from === PICTURE_WIDTH) continue;
      while (before[row + to] === now[row + to]) to--;
      if (top < 0) top = y;
      bottom = y;
      left = Math.min(left, from);
      right = Math.max(right, to);
    }
    if (top < 0) return {left: 0, top: 0, width: 1, height: 1};
    return {left, top, width: right - left + 1, height: bottom - top + 1};
  }

  // GIF's variable-width LZW of the box's indices, codes packed from the
  // low bit; the dictionary is a table of children per code.
  function lzw(indices, box, minCodeSize) {
    const clear = 1 << minCodeSize, end = clear + 1;
    const children = new Uint16Array(4096 << minCodeSize);
    const bytes = [];
    let bits = 0, bitCount = 0, codeSize = minCodeSize + 1, next = end + 1;
    const put = (code) => {
      bits |= code << bitCount;
      bitCount += codeSize;
      while (bitCount >= 8) {
        bytes.push(bits & 0xFF);
        bits >>>= 8;
        bitCount -= 8;
      }
    };
    put(clear);
    let prefix = -1;
    for (let y = box.top; y < box.top + box.height; y++) {
      const row = y * PICTURE_WIDTH;
      for (let x = box.left; x < box.left + box.width; x++) {
        const k = indices[row + x];
        if (prefix < 0) {
          prefix = k;
          continue;
        }
        const key = (prefix << minCodeSize) | k;
        if (children[key] !== 0) {
          prefix = children[key];
          continue;
        }
        put(prefix);
        if (next === 4096) {
          put(clear);
          children.fill(0);
          codeSize = minCodeSize + 1;
          next = end + 1;
        } else {
          // The decoder widens its codes one code later than it adds them.
          if (next >= (1 << codeSize)) codeSize++;
          children[key] = next++;
        }
        prefix = k;
      }
    }
    put(prefix);
    put(end);
    if (bitCount > 0) bytes.push(bits & 0xFF);
    return Uint8Array.from(bytes);
  }

  function addGifFrame(gif, canvas) {
    if (gif.frames.length >= GIF_MOST_FRAMES) return;
    const indices = canvasIndices(gif, canvas);
    const box = changedBox(gif.last, indices);
    const minCodeSize = Math.max(2, Math.ceil(Math.log2(gif.palette.length)));
    gif.frames.push({box, minCodeSize, data: lzw(indices, box, minCodeSize)});
    gif.last = indices;
  }

  // The whole file: screen, colour table, loop block, frames, trailer.
  function gifFile(gif) {
    const out = [];
    const byte = (...values) => { for (const v of values) out.push(v & 0xFF); };
    const word = (value) => byte(value, value >> 8);
    let tableBits = 2;
    while ((1 << tableBits) < gif.palette.length) tableBits++;
    for (const c of 'GIF89a') byte(c.charCodeAt(0));
    word(PICTURE_WIDTH);
    word(PICTURE_HEIGHT);
    byte(0x80 | ((tableBits - 1) << 4) | (tableBits - 1), 0, 0);
    for (let i = 0; i < (1 << tableBits); i++) {
      const rgba = gif.palette[i] || 0;
      byte(rgba, rgba >> 8, rgba >> 16);   // the canvas's bytes: red first
    }
    byte(0x21, 0xFF, 11);
    for (const c of 'NETSCAPE2.0') byte(c.charCodeAt(0));
    byte(3, 1, 0, 0, 0);
    for (const frame of gif.frames) {
      byte(0x21, 0xF9, 4, 1 << 2);        // drawn over, never disposed of
      word(GIF_DELAY);
      byte(0, 0);
      byte(0x2C);
      word(frame.box.left);
      word(frame.box.top);
      word(frame.box.width);
      word(frame.box.height);
      byte(0, frame.minCodeSize);
      for (let i = 0; i < frame.data.length; i += 255) {
        const block = frame.data.subarray(i, i + 255);
        byte(block.length);
        for (const b of block) out.push(b);
      }
      byte(0);
    }
    byte(0x3B);
    return new Uint8Array(out);
  }

  return {newGif, addGifFrame, gifFile};
})();
