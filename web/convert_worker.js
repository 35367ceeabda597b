// The converter's worker: converts a mesh the page was given to a ROK
// model, off the page's thread, so that the page keeps drawing and can show
// how far a long conversion has come. It is started only when a mesh is
// opened, and loads the mesh library (assimpjs) only when the converter
// asks for it: the fast readers take STL, OBJ, PLY and OFF files
// themselves.
//
// A job: {id, files: [{name, data}], main (the mesh's name), output (the
// ROK file's name), args (the converter's options)}. The answers:
// {id, progress} while it runs, then {id, status, rok (the model's bytes,
// or null), messages: [{text, kind}]}.
'use strict';

importScripts('rokconv.js', 'meshopt_simplifier.js');

const NEEDS_LIBRARY = 3;   // the converter's status: the mesh library must read it
const SCENE_FILE = 'mesh-library-result.mesh';

let compiled = null;       // rokconv.wasm, compiled once for every run
let library = null;        // the mesh library's module, once loaded

function compiledConverter() {
  if (!compiled) {
    compiled = fetch('rokconv.wasm').then((response) => {
      if (!response.ok) throw new Error('rokconv.wasm did not load (' + response.status + ')');
      return response.arrayBuffer();
    }).then((bytes) => WebAssembly.compile(bytes));
  }
  return compiled;
}

// One run of the converter in a fresh instance: its status, the output
// file's bytes when it wrote one, and what it printed.
async function runConverter(job, args, scene) {
  const wasm = await compiledConverter();
  await MeshoptSimplifier.ready;
  return new Promise((resolve) => {
    const messages = [];
    const module = {
      arguments: args,
      simplifier: MeshoptSimplifier,
      print: (text) => messages.push({text, kind: ''}),
      printErr: (text) => messages.push({text, kind: 'host'}),
      onProgress: (text) => postMessage({id: job.id, progress: text}),
      instantiateWasm: (imports, receive) => {
        WebAssembly.instantiate(wasm, imports).then((instance) => receive(instance));
        return {};
      },
      preRun: [(instance) => {
        for (const file of job.files) instance.FS.writeFile(file.name, file.data);
        if (scene) instance.FS.writeFile(SCENE_FILE, scene);
      }],
      onExit: (status) => {
        let rok = null;
        try {
          if (status === 0) rok = module.FS.readFile(job.output);
        } catch (error) {
          rok = null;
        }
        resolve({status, rok, messages});
      },
      onAbort: (what) => {
        messages.push({text: 'rokconv: the conversion of ' + job.main + ' stopped: ' + what, kind: 'error'});
        resolve({status: 1, rok: null, messages});
      },
    };
    createRokconv(module).catch((error) => module.onAbort(String(error)));
  });
}

async function meshLibrary() {
  if (!library) {
    importScripts('assimpjs.js');
    library = assimpjs();
  }
  return library;
}

// --- the mesh library's scene as the converter's mesh bytes ---------------

// The mesh as the native converter makes it from the library's scene
// (convert/mesh_import.cpp): the nodes in order, each mesh's faces placed
// by the node's matrix, points of equal coordinates joined, faces of two
// corners as lines and of one as lone points; then the bytes of
// convert/mesh_scene.h. The scene comes as the library's JSON export.
function sceneMesh(scene) {
  const mesh = {materials: [], points: [], polygons: [], lines: [], lonePoints: 0};
  const pointOf = new Map();
  const f = Math.fround;
  for (const material of scene.materials || []) mesh.materials.push(materialOf(material));
  const point = (v, m) => {
    let x = v[0], y = v[1], z = v[2];
    if (m) {
      x = m[0] * v[0] + m[1] * v[1] + m[2] * v[2] + m[3];
      y = m[4] * v[0] + m[5] * v[1] + m[6] * v[2] + m[7];
      z = m[8] * v[0] + m[9] * v[1] + m[10] * v[2] + m[11];
    }
    if (!Number.isFinite(x) || !Number.isFinite(y) || !Number.isFinite(z)) throw new Error('a coordinate is not a finite number');
    const key = x + ' ' + y + ' ' + z;
    let index = pointOf.get(key);
    if (index === undefined) {
      index = mesh.points.length;
      mesh.points.push([x, y, z]);
      pointOf.set(key, index);
    }
    return index;
  };
  // Products of the library's single-precision matrices, as it makes them.
  const times = (a, b) => {
    const out = new Array(16);
    for (let r = 0; r < 4; r++) {
      for (let c = 0; c < 4; c++) {
        let sum = f(a[4 * r] * b[c]);
        for (let k = 1; k < 4; k++) sum = f(sum + f(a[4 * r + k] * b[4 * k + c]));
        out[4 * r + c] = sum;
      }
    }
    return out;
  };
  const identity = (m) => m.every((value, k) => value === (k % 5 === 0 ? 1 : 0));
  const addNode = (node, parent, depth) => {
    if (!node || depth > 1000) return;
    const matrix = times(parent, (node.transformation || []).length === 16 ? node.transformation.map(f) : parent.map((_, k) => (k % 5 === 0 ? 1 : 0)));
    const placed = identity(matrix) ? null : matrix;
    for (const number of node.meshes || []) {
      const part = (scene.meshes || [])[number];
      if (!part || !part.vertices || !part.faces) continue;
      const v = part.vertices.map(f);
      const count = v.length / 3;
      for (const face of part.faces) {
        const corners = [];
        for (const index of face) if (index < count) corners.push(point(v.slice(3 * index, 3 * index + 3), placed));
        if (corners.length >= 3) mesh.polygons.push({material: part.materialindex | 0, corners});
        else if (corners.length === 2) mesh.lines.push(corners);
        else mesh.lonePoints++;
      }
    }
    for (const child of node.children || []) addNode(child, matrix, depth + 1);
  };
  addNode(scene.rootnode, [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1], 0);
  return mesh;
}

// A material's name and colours; the library's stand-ins count as uncoloured.
function materialOf(material) {
  const property = (key) => (material.properties || []).find((p) => p.key === key);
  const name = property('?mat.name');
  const out = {name: name ? String(name.value) : '', diffuse: null, ambient: null};
  if (out.name === '' || out.name === 'DefaultMaterial') return out;
  const colour = (key) => {
    const p = property(key);
    return p && Array.isArray(p.value) && p.value.length >= 3 ? p.value.slice(0, 3).map(Math.fround) : null;
  };
  out.diffuse = colour('$clr.diffuse');
  out.ambient = colour('$clr.ambient');
  return out;
}

function meshBytes(mesh) {
  const text = new TextEncoder();
  const names = mesh.materials.map((m) => text.encode(m.name));
  let size = 8 + 4 + 4 + 24 * mesh.points.length + 4 + 4 + 8 * mesh.lines.length + 4 + 1;
  names.forEach((name) => { size += 4 + name.length + 1 + 48; });
  for (const p of mesh.polygons) size += 8 + 4 * p.corners.length;
  const view = new DataView(new ArrayBuffer(size));
  let at = 0;
  const u32 = (v) => { view.setUint32(at, v, true); at += 4; };
  const f64 = (v) => { view.setFloat64(at, v, true); at += 8; };
  for (const c of 'MOXMESH1') view.setUint8(at++, c.charCodeAt(0));
  u32(mesh.materials.length);
  mesh.materials.forEach((m, k) => {
    u32(names[k].length);
    new Uint8Array(view.buffer, at, names[k].length).set(names[k]);
    at += names[k].length;
    view.setUint8(at++, (m.diffuse ? 1 : 0) | (m.ambient ? 2 : 0));
    for (const c of [...(m.diffuse || [0, 0, 0]), ...(m.ambient || [0, 0, 0])]) f64(c);
  });
  u32(mesh.points.length);
  for (const p of mesh.points) p.forEach(f64);
  u32(mesh.polygons.length);
  for (const p of mesh.polygons) {
    view.setInt32(at, p.material, true);
    at += 4;
    u32(p.corners.length);
    p.corners.forEach(u32);
  }
  u32(mesh.lines.length);
  for (const l of mesh.lines) l.forEach(u32);
  u32(mesh.lonePoints);
  // The library's JSON holds none of the scene's metadata, and so no up
  // axis of the file's own: the format's is taken.
  view.setUint8(at++, 0);
  return new Uint8Array(view.buffer);
}

// The library's reading of the job's files, as the converter's mesh bytes;
// or a reason it could not.
async function libraryScene(job) {
  const assimp = await meshLibrary();
  const list = new assimp.FileList();
  const main = job.files.find((file) => file.name === job.main);
  for (const file of [main, ...job.files.filter((file) => file !== main)]) list.AddFile(file.name, file.data);
  const result = assimp.ConvertFileList(list, 'assjson');
  if (!result.IsSuccess() || result.FileCount() < 1) return {reason: missingFiles(job, main) || 'the mesh library cannot read it'};
  let scene;
  try {
    scene = JSON.parse(new TextDecoder().decode(result.GetFile(0).GetContent()));
    return {bytes: meshBytes(sceneMesh(scene))};
  } catch (error) {
    return {reason: error instanceof SyntaxError ? 'the mesh library gave a result that does not hold together'
                                                : error.message};
  }
}

// A glTF file's reason when it names buffers that were not given with it.
function missingFiles(job, main) {
  if (!/\.gltf$/i.test(job.main)) return null;
  try {
    const json = JSON.parse(new TextDecoder().decode(main.data));
    const given = new Set(job.files.map((file) => file.name));
    const missing = (json.buffers || []).map((buffer) => buffer.uri)
      .filter((uri) => typeof uri === 'string' && !uri.startsWith('data:'))
      .map((uri) => decodeURIComponent(uri).split('/').pop())
      .filter((name) => !given.has(name));
    if (missing.length === 0) return null;
    return 'it names ' + missing.join(', ') + ', which ' + (missing.length === 1 ? 'was' : 'were') +
           ' not opened with it (open or drop the files together)';
  } catch (error) {
    return null;
  }
}

async function convert(job) {
  const args = [...job.args, '--', job.main, job.output];
  let run = await runConverter(job, args, null);
  if (run.status === NEEDS_LIBRARY) {
    postMessage({id: job.id, progress: 'reading ' + job.main + ' with the mesh library'});
    const scene = await libraryScene(job);
    if (!scene.bytes) {
      run.messages.push({text: 'rokconv: cannot read ' + job.main + ': ' + scene.reason, kind: 'host'});
      return {status: 1, rok: null, messages: run.messages};
    }
    const messages = run.messages;
    run = await runConverter(job, ['--scene=' + SCENE_FILE, ...args], scene.bytes);
    run.messages = [...messages, ...run.messages];
  }
  return run;
}

onmessage = (event) => {
  const job = event.data;
  convert(job).then(
    (run) => postMessage({id: job.id, status: run.status, rok: run.rok, messages: run.messages}),
    (error) => postMessage({id: job.id, status: 1, rok: null,
                            messages: [{text: 'rokconv: cannot convert ' + job.main + ': ' + error, kind: 'error'}]}));
};
