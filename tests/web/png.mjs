// Reads the display pictures that the native programs record (--record):
// 640 x 240, 2-bit palette indices, which are the pixel values 0..3.
import {readFileSync} from 'node:fs';
import {inflateSync} from 'node:zlib';

function paeth(a, b, c) {
  const p = a + b - c;
  const pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// Undoes the row filters in place; bpp is the filter's byte distance (1 for
// pictures of less than 8 bits a pixel).
function unfilter(data, rowBytes, height, bpp) {
  const rows = [];
  let previous = new Uint8Array(rowBytes);
  for (let y = 0; y < height; y++) {
    const start = y * (rowBytes + 1);
    const type = data[start];
    const row = Uint8Array.from(data.subarray(start + 1, start + 1 + rowBytes));
    for (let i = 0; i < rowBytes; i++) {
      const left = i >= bpp ? row[i - bpp] : 0;
      const up = previous[i];
      const upLeft = i >= bpp ? previous[i - bpp] : 0;
      if (type === 1) row[i] = (row[i] + left) & 0xFF;
      else if (type === 2) row[i] = (row[i] + up) & 0xFF;
      else if (type === 3) row[i] = (row[i] + ((left + up) >> 1)) & 0xFF;
      else if (type === 4) row[i] = (row[i] + paeth(left, up, upLeft)) & 0xFF;
      else if (type !== 0) throw new Error(`unknown PNG filter ${type}`);
    }
    rows.push(row);
    previous = row;
  }
  return rows;
}

// The picture's pixel values, row by row, as one string of digits 0..3.
export function readDisplayPng(path) {
  const file = readFileSync(path);
  if (file.readUInt32BE(0) !== 0x89504E47) throw new Error(`${path}: not a PNG file`);
  let offset = 8, width = 0, height = 0, depth = 0, colour = 0, interlace = 0;
  const idat = [];
  while (offset < file.length) {
    const length = file.readUInt32BE(offset);
    const type = file.toString('latin1', offset + 4, offset + 8);
    const body = file.subarray(offset + 8, offset + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      depth = body[8];
      colour = body[9];
      interlace = body[12];
    } else if (type === 'IDAT') {
      idat.push(body);
    }
    offset += 12 + length;
  }
  if (width !== 640 || height !== 240 || depth !== 2 || colour !== 3 || interlace !== 0) {
    throw new Error(`${path}: not a 640 x 240 picture of 2-bit palette indices`);
  }
  const rows = unfilter(inflateSync(Buffer.concat(idat)), width / 4, height, 1);
  let values = '';
  for (const row of rows) {
    for (const byte of row) {
      values += String(byte >> 6) + ((byte >> 4) & 3) + ((byte >> 2) & 3) + (byte & 3);
    }
  }
  return values;
}
