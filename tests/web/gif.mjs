// Reads animated GIF files back for the browser tests: the frames composed
// one over the other as a viewer shows them, as palette indices of the
// whole screen, with each frame's delay, the colour table and whether the
// file loops for ever.

// GIF's variable-width LZW, codes packed from the low bit.
function decodeLzw(data, minCodeSize, pixelCount) {
  const clear = 1 << minCodeSize, end = clear + 1;
  const out = new Uint8Array(pixelCount);
  let written = 0;
  let prefixes = new Int32Array(4096), suffixes = new Uint8Array(4096), lengths = new Int32Array(4096);
  const reset = () => {
    for (let i = 0; i < clear; i++) { prefixes[i] = -1; suffixes[i] = i; lengths[i] = 1; }
    return {codeSize: minCodeSize + 1, next: end + 1};
  };
  let state = reset();
  let previous = -1, bits = 0, bitCount = 0, position = 0;
  const firstOf = (code) => { while (prefixes[code] >= 0) code = prefixes[code]; return suffixes[code]; };
  const emit = (code) => {
    const length = lengths[code];
    if (written + length > pixelCount) throw new Error('more pixels than the image holds');
    for (let i = length - 1, c = code; i >= 0; i--, c = prefixes[c]) out[written + i] = suffixes[c];
    written += length;
  };
  for (;;) {
    while (bitCount < state.codeSize) {
      if (position >= data.length) throw new Error('the image data ends without its end code');
      bits |= data[position++] << bitCount;
      bitCount += 8;
    }
    const code = bits & ((1 << state.codeSize) - 1);
    bits >>>= state.codeSize;
    bitCount -= state.codeSize;
    if (code === clear) { state = reset(); previous = -1; continue; }
    if (code === end) break;
    if (previous < 0) {
      if (code >= clear) throw new Error(`code ${code} right after a clear`);
      emit(code);
    } else {
      if (code > state.next) throw new Error(`code ${code} beyond the table (${state.next})`);
      const known = code < state.next;
      if (state.next < 4096) {
        prefixes[state.next] = previous;
        suffixes[state.next] = firstOf(known ? code : previous);
        lengths[state.next] = lengths[previous] + 1;
        state.next++;
        if (state.next === (1 << state.codeSize) && state.codeSize < 12) state.codeSize++;
      }
      emit(code);
    }
    previous = code;
  }
  if (written !== pixelCount) throw new Error(`${written} pixels for an image of ${pixelCount}`);
  return out;
}

export function readGif(bytes) {
  let p = 0;
  const byte = () => { if (p >= bytes.length) throw new Error('the file ends early'); return bytes[p++]; };
  const word = () => byte() | (byte() << 8);
  const text = (n) => String.fromCharCode(...Array.from({length: n}, byte));
  const blocks = () => {
    const parts = [];
    for (let size = byte(); size !== 0; size = byte()) { parts.push(bytes.subarray(p, p + size)); p += size; }
    return parts;
  };
  const signature = text(6);
  if (signature !== 'GIF89a' && signature !== 'GIF87a') throw new Error(`not a GIF file (${signature})`);
  const width = word(), height = word();
  const flags = byte();
  const background = byte();
  byte();
  const palette = [];
  if (flags & 0x80) {
    for (let i = 0; i < (2 << (flags & 7)); i++) palette.push([byte(), byte(), byte()]);
  }
  const screen = new Uint8Array(width * height).fill(background);
  const gif = {width, height, palette, loops: false, delays: [], frames: []};
  let control = {delay: 0, transparent: -1};
  for (;;) {
    const introducer = byte();
    if (introducer === 0x3B) break;
    if (introducer === 0x21) {
      const label = byte();
      const parts = blocks();
      if (label === 0xF9) {
        const b = parts[0];
        control = {delay: b[1] | (b[2] << 8), transparent: (b[0] & 1) ? b[3] : -1};
      } else if (label === 0xFF && String.fromCharCode(...parts[0]) === 'NETSCAPE2.0') {
        gif.loops = parts[1] && parts[1][0] === 1 && parts[1][1] === 0 && parts[1][2] === 0;
      }
      continue;
    }
    if (introducer !== 0x2C) throw new Error(`unknown block 0x${introducer.toString(16)}`);
    const left = word(), top = word(), w = word(), h = word();
    const imageFlags = byte();
    if (imageFlags & 0xC0) throw new Error('local colour tables and interlacing are not read here');
    if (left + w > width || top + h > height) throw new Error('an image outside the screen');
    const minCodeSize = byte();
    const parts = blocks();
    const data = new Uint8Array(parts.reduce((n, part) => n + part.length, 0));
    parts.reduce((at, part) => { data.set(part, at); return at + part.length; }, 0);
    const pixels = decodeLzw(data, minCodeSize, w * h);
    for (let y = 0; y < h; y++) {
      for (let x = 0; x < w; x++) {
        const index = pixels[y * w + x];
        if (index !== control.transparent) screen[(top + y) * width + left + x] = index;
      }
    }
    gif.delays.push(control.delay);
    gif.frames.push(Uint8Array.from(screen));
    control = {delay: 0, transparent: -1};
  }
  return gif;
}
