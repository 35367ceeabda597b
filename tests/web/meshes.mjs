// Small meshes for the browser tests, made here in every format the page
// must take: one block in the shape of an L, lying along x, 3 by 2 by 1,
// so that a mirrored, turned or wrongly lifted picture shows. Its end caps
// are hexagons (split into quadrilaterals by the converter) where the
// format has polygons, and triangles where it has only those; an OBJ file
// with an MTL file gives the caps a dark material and the sides a light
// one.
import {deflateRawSync} from 'node:zlib';

// The L in the x-y plane, counter-clockwise, extruded along z from 0 to 1.
const OUTLINE = [[0, 0], [3, 0], [3, 1], [1, 1], [1, 2], [0, 2]];

export function lBlock() {
  const points = [];
  for (const z of [0, 1]) for (const [x, y] of OUTLINE) points.push([x, y, z]);
  const n = OUTLINE.length;
  // Faces wound counter-clockwise seen from outside, the caps from the
  // origin's corner, so that the converter's split of a hexagon into two
  // quadrilaterals from its first corner gives convex ones.
  const bottom = [0, ...[...Array(n).keys()].slice(1).reverse()];
  const top = [...Array(n).keys()].map((k) => k + n);
  const sides = [...Array(n).keys()].map((k) => [k, (k + 1) % n, (k + 1) % n + n, k + n]);
  return {points, caps: [bottom, top], sides};
}

// Polygons as triangle fans from their first corner (the L is star-shaped
// from its first corner, the origin).
function fan(polygon) {
  const out = [];
  for (let k = 1; k + 1 < polygon.length; k++) out.push([polygon[0], polygon[k], polygon[k + 1]]);
  return out;
}

function triangles(mesh) {
  return [...mesh.caps, ...mesh.sides].flatMap(fan);
}

function normal(a, b, c) {
  const u = [b[0] - a[0], b[1] - a[1], b[2] - a[2]], v = [c[0] - a[0], c[1] - a[1], c[2] - a[2]];
  const n = [u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]];
  const length = Math.hypot(...n) || 1;
  return n.map((c) => c / length);
}

export function binaryStl(mesh) {
  const list = triangles(mesh);
  const out = Buffer.alloc(84 + 50 * list.length);
  out.write('binary STL of an L block', 0, 'ascii');
  out.writeUInt32LE(list.length, 80);
  list.forEach((t, k) => {
    const corners = t.map((p) => mesh.points[p]);
    [...normal(...corners), ...corners.flat()].forEach((value, i) => out.writeFloatLE(value, 84 + 50 * k + 4 * i));
  });
  return out;
}

export function textStl(mesh) {
  const lines = ['solid lblock'];
  for (const t of triangles(mesh)) {
    const corners = t.map((p) => mesh.points[p]);
    lines.push(`  facet normal ${normal(...corners).join(' ')}`, '    outer loop');
    for (const c of corners) lines.push(`      vertex ${c.join(' ')}`);
    lines.push('    endloop', '  endfacet');
  }
  lines.push('endsolid lblock', '');
  return Buffer.from(lines.join('\n'));
}

// OBJ, with its MTL file when materials are given: {name of the MTL file}.
export function obj(mesh, materials) {
  const lines = [];
  if (materials) lines.push(`mtllib ${materials}`);
  for (const p of mesh.points) lines.push(`v ${p.join(' ')}`);
  const faces = (list) => list.forEach((f) => lines.push('f ' + f.map((p) => p + 1).join(' ')));
  if (materials) lines.push('usemtl dark');
  faces(mesh.caps);
  if (materials) lines.push('usemtl light');
  faces(mesh.sides);
  return Buffer.from(lines.join('\n') + '\n');
}

export function mtl() {
  return Buffer.from('newmtl dark\nKd 0.15 0.15 0.15\n\nnewmtl light\nKd 0.9 0.9 0.9\n');
}

export function ply(mesh) {
  const polygons = [...mesh.caps, ...mesh.sides];
  return Buffer.from([
    'ply', 'format ascii 1.0', `element vertex ${mesh.points.length}`,
    'property float x', 'property float y', 'property float z',
    `element face ${polygons.length}`, 'property list uchar int vertex_indices', 'end_header',
    ...mesh.points.map((p) => p.join(' ')),
    ...polygons.map((f) => `${f.length} ${f.join(' ')}`), ''].join('\n'));
}

export function off(mesh) {
  const polygons = [...mesh.caps, ...mesh.sides];
  return Buffer.from(['OFF', `${mesh.points.length} ${polygons.length} 0`,
                      ...mesh.points.map((p) => p.join(' ')),
                      ...polygons.map((f) => `${f.length} ${f.join(' ')}`), ''].join('\n'));
}

// glTF's JSON and its one buffer: positions and 16-bit indices, the mesh
// placed by a node's matrix (a quarter turn about y and a move), so that
// the readers' placement of nodes is compared too.
function gltfParts(mesh) {
  const list = triangles(mesh).flat();
  const positions = Buffer.alloc(12 * mesh.points.length);
  mesh.points.flat().forEach((value, i) => positions.writeFloatLE(value, 4 * i));
  const indices = Buffer.alloc(2 * list.length + (list.length % 2) * 2);
  list.forEach((p, i) => indices.writeUInt16LE(p, 2 * i));
  const bin = Buffer.concat([positions, indices]);
  const json = {
    asset: {version: '2.0'},
    scene: 0,
    scenes: [{nodes: [0]}],
    nodes: [{mesh: 0, matrix: [0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0.5, 0, 0, 1]}],
    meshes: [{primitives: [{attributes: {POSITION: 0}, indices: 1}]}],
    buffers: [{byteLength: bin.length}],
    bufferViews: [{buffer: 0, byteOffset: 0, byteLength: positions.length, target: 34962},
                  {buffer: 0, byteOffset: positions.length, byteLength: 2 * list.length, target: 34963}],
    accessors: [
      {bufferView: 0, componentType: 5126, count: mesh.points.length, type: 'VEC3',
       min: [0, 0, 0], max: [3, 2, 1]},
      {bufferView: 1, componentType: 5123, count: list.length, type: 'SCALAR'}],
  };
  return {json, bin};
}

export function gltf(mesh) {
  const {json, bin} = gltfParts(mesh);
  json.buffers[0].uri = 'data:application/octet-stream;base64,' + bin.toString('base64');
  return Buffer.from(JSON.stringify(json));
}

export function glb(mesh) {
  const {json, bin} = gltfParts(mesh);
  const pad = (buffer, byte) => Buffer.concat([buffer, Buffer.alloc((4 - buffer.length % 4) % 4, byte)]);
  const jsonChunk = pad(Buffer.from(JSON.stringify(json)), 0x20);
  const binChunk = pad(bin, 0);
  const header = Buffer.alloc(12);
  header.write('glTF', 0, 'ascii');
  header.writeUInt32LE(2, 4);
  header.writeUInt32LE(12 + 8 + jsonChunk.length + 8 + binChunk.length, 8);
  const chunk = (type, data) => {
    const head = Buffer.alloc(8);
    head.writeUInt32LE(data.length, 0);
    head.write(type, 4, 'ascii');
    return Buffer.concat([head, data]);
  };
  return Buffer.concat([header, chunk('JSON', jsonChunk), chunk('BIN\0', binChunk)]);
}

// --- 3MF: a zip of the model's XML and the package's parts ----------------

const CRC_TABLE = Array.from({length: 256}, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xEDB88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(bytes) {
  let c = 0xFFFFFFFF;
  for (const b of bytes) c = CRC_TABLE[(c ^ b) & 0xFF] ^ (c >>> 8);
  return (c ^ 0xFFFFFFFF) >>> 0;
}

// A zip file of deflated entries: {name: Buffer}.
function zip(entries) {
  const locals = [], centrals = [];
  let offset = 0;
  for (const [name, data] of Object.entries(entries)) {
    const packed = deflateRawSync(data);
    const nameBytes = Buffer.from(name);
    const fields = (head, signature) => {
      head.writeUInt32LE(signature, 0);
      return head;
    };
    const local = fields(Buffer.alloc(30), 0x04034b50);
    local.writeUInt16LE(20, 4);
    local.writeUInt16LE(8, 8);
    local.writeUInt32LE(crc32(data), 14);
    local.writeUInt32LE(packed.length, 18);
    local.writeUInt32LE(data.length, 22);
    local.writeUInt16LE(nameBytes.length, 26);
    const central = fields(Buffer.alloc(46), 0x02014b50);
    central.writeUInt16LE(20, 4);
    central.writeUInt16LE(20, 6);
    central.writeUInt16LE(8, 10);
    central.writeUInt32LE(crc32(data), 16);
    central.writeUInt32LE(packed.length, 20);
    central.writeUInt32LE(data.length, 24);
    central.writeUInt16LE(nameBytes.length, 28);
    central.writeUInt32LE(offset, 42);
    locals.push(local, nameBytes, packed);
    centrals.push(central, nameBytes);
    offset += local.length + nameBytes.length + packed.length;
  }
  const directory = Buffer.concat(centrals);
  const end = Buffer.alloc(22);
  end.writeUInt32LE(0x06054b50, 0);
  end.writeUInt16LE(Object.keys(entries).length, 8);
  end.writeUInt16LE(Object.keys(entries).length, 10);
  end.writeUInt32LE(directory.length, 12);
  end.writeUInt32LE(offset, 16);
  return Buffer.concat([...locals, directory, end]);
}

export function threeMf(mesh) {
  const vertices = mesh.points.map((p) => `<vertex x="${p[0]}" y="${p[1]}" z="${p[2]}"/>`).join('');
  const faces = triangles(mesh).map((t) => `<triangle v1="${t[0]}" v2="${t[1]}" v3="${t[2]}"/>`).join('');
  const model = '<?xml version="1.0" encoding="UTF-8"?>\n' +
    '<model unit="millimeter" xml:lang="en-US" ' +
    'xmlns="http://schemas.microsoft.com/3dmanufacturing/core/2015/02">' +
    `<resources><object id="1" type="model"><mesh><vertices>${vertices}</vertices>` +
    `<triangles>${faces}</triangles></mesh></object></resources>` +
    '<build><item objectid="1"/></build></model>\n';
  const types = '<?xml version="1.0" encoding="UTF-8"?>\n' +
    '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">' +
    '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>' +
    '<Default Extension="model" ContentType="application/vnd.ms-package.3dmanufacturing-3dmodel+xml"/>' +
    '</Types>\n';
  const rels = '<?xml version="1.0" encoding="UTF-8"?>\n' +
    '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">' +
    '<Relationship Target="/3D/3dmodel.model" Id="rel0" ' +
    'Type="http://schemas.microsoft.com/3dmanufacturing/2013/01/3dmodel"/></Relationships>\n';
  return zip({'[Content_Types].xml': Buffer.from(types), '_rels/.rels': Buffer.from(rels),
              '3D/3dmodel.model': Buffer.from(model)});
}

// One file of each format the page must take, by name.
export function meshFiles() {
  const mesh = lBlock();
  return {
    'binary.stl': binaryStl(mesh),
    'text.stl': textStl(mesh),
    'block.obj': obj(mesh),
    'block.ply': ply(mesh),
    'block.off': off(mesh),
    'block.gltf': gltf(mesh),
    'block.glb': glb(mesh),
    'block.3mf': threeMf(mesh),
  };
}
