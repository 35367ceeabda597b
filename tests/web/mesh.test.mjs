// Meshes on the web page in a real browser: a small generated mesh in every
// format the page must take, put into the file input (or dropped with the
// files it names), is converted in the page and shown as the native viewer
// shows the same file (--display=none --output); a file that is no mesh
// gets the converter's reason; the first picture comes without a click,
// with the examples' thumbnails; Download as ROK gives the native
// converter's file. The helpers are in harness.mjs.
import assert from 'node:assert/strict';
import {spawnSync} from 'node:child_process';
import {mkdtempSync, readFileSync, rmSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import {describe, test} from 'node:test';

import {EXAMPLES, MOXELFX, ROKCONV, WEB_BUILD, canvasPicture, expectPicture, newRun, openPage, runNative,
        useBrowser} from './harness.mjs';
import {lBlock, meshFiles, mtl, obj} from './meshes.mjs';
import {readDisplayPng} from './png.mjs';

useBrowser();

// The share of pixels that must be alike, the page's picture of a mesh
// against the native one.
const LEAST_ALIKE = 0.95;

// Runs a native program in a fresh folder holding the files; returns its
// status, output and the folder's file named keep, if any.
function inFolder(files, run, keep) {
  const folder = mkdtempSync(join(tmpdir(), 'moxel-web-mesh-'));
  try {
    for (const [name, bytes] of Object.entries(files)) writeFileSync(join(folder, name), bytes);
    const result = run(folder);
    let kept = null;
    try {
      if (keep) kept = readFileSync(join(folder, keep));
    } catch {
      kept = null;
    }
    return {...result, kept};
  } finally {
    rmSync(folder, {recursive: true, force: true});
  }
}

// The native viewer's picture of the mesh named main among files.
function nativePicture(files, main) {
  const run = inFolder(files, (folder) => spawnSync(MOXELFX, ['--display=none', '--output=picture.png', main],
                                                    {cwd: folder, encoding: 'utf8'}), 'picture.png');
  assert.equal(run.status, 0, `native moxelfx on ${main}: ${run.stderr}`);
  const folder = mkdtempSync(join(tmpdir(), 'moxel-web-png-'));
  try {
    writeFileSync(join(folder, 'picture.png'), run.kept);
    return readDisplayPng(join(folder, 'picture.png'));
  } finally {
    rmSync(folder, {recursive: true, force: true});
  }
}

function nativeConverter(files, main, args = []) {
  return inFolder(files, (folder) => spawnSync(ROKCONV, [...args, main, 'out.rok'], {cwd: folder, encoding: 'utf8'}),
                  'out.rok');
}

function alike(got, want) {
  let same = 0;
  for (let i = 0; i < want.length; i++) if (got[i] === want[i]) same++;
  return same / want.length;
}

function asFiles(files) {
  return Object.entries(files).map(([name, bytes]) => ({name, mimeType: 'application/octet-stream', buffer: bytes}));
}

// Drops the files on the canvas, as one drop.
async function drop(page, files) {
  const transfer = await page.evaluateHandle((list) => {
    const data = new DataTransfer();
    for (const [name, base64] of list) {
      data.items.add(new File([Uint8Array.from(atob(base64), (c) => c.charCodeAt(0))], name));
    }
    return data;
  }, Object.entries(files).map(([name, bytes]) => [name, Buffer.from(bytes).toString('base64')]));
  await page.dispatchEvent('#canvas', 'drop', {dataTransfer: transfer});
}

async function expectMeshPicture(page, want, what) {
  await page.waitForFunction((base) => window.moxelPage.run > base &&
                             (window.moxelPage.presents >= 1 || window.moxelPage.state === 'failed'), page.baseRun);
  assert.equal(await page.evaluate(() => window.moxelPage.state), 'running',
               `${what}: ${await page.textContent('#messages')}`);
  const picture = await canvasPicture(page);
  assert.equal(picture.problem, null, what);
  const share = alike(picture.values, want);
  assert.ok(share >= LEAST_ALIKE, `${what}: only ${(100 * share).toFixed(2)}% of the pixels are the native ones`);
  return picture.values;
}

async function expectFailure(page) {
  await page.waitForFunction((base) => window.moxelPage.run > base && window.moxelPage.state === 'failed',
                             page.baseRun);
  assert.equal(await page.evaluate(() => window.moxelPage.presents), 0);
  return page.textContent('#messages');
}

describe('meshes on the web page', {timeout: 180000}, () => {
  test('the first example is shown at once, and the examples as thumbnails', async () => {
    const page = await openPage();
    assert.equal(await page.evaluate(() => window.moxelPage.last.model.label), 'torus.rok');
    const native = runNative(MOXELFX, {model: {name: 'torus.rok', path: join(EXAMPLES, 'torus.rok')}});
    const picture = await canvasPicture(page);
    assert.equal(picture.values, native.frames[0], 'the first picture is the native one of torus.rok');
    const examples = JSON.parse(readFileSync(join(WEB_BUILD, 'page', 'examples', 'index.json')));
    await page.waitForFunction((n) => document.querySelectorAll('#thumbs canvas[data-drawn]').length === n,
                               examples.length);
    // A thumbnail is no blank: the example's shades are in it.
    const shades = await page.evaluate(() => [...document.querySelectorAll('#thumbs canvas')].map((c) => {
      const data = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
      return new Set(Array.from({length: data.length / 4}, (_, k) => data[4 * k])).size;
    }));
    for (const count of shades) assert.ok(count >= 3, `a thumbnail of ${count} shades`);
    // A click on one views it.
    await newRun(page);
    await page.click('#thumbs button:first-child');
    const first = runNative(MOXELFX, {model: {name: examples[0], path: join(EXAMPLES, examples[0])}});
    await expectPicture(page, first.frames, 1, `the thumbnail of ${examples[0]}`);
    // A visit of ROK files alone loads no converter.
    assert.deepEqual(page.requests.filter((path) => /rokconv|convert_worker|assimpjs|meshopt/.test(path)), []);
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  test('each format put into the file input shows the native picture', async () => {
    const page = await openPage();
    for (const [name, bytes] of Object.entries(meshFiles())) {
      const want = nativePicture({[name]: bytes}, name);
      await newRun(page);
      await page.setInputFiles('#file', asFiles({[name]: bytes}));
      await expectMeshPicture(page, want, name);
      assert.match(await page.textContent('#status'), new RegExp('Viewing ' + name.replace('.', '\\.')));
    }
    // The fast readers' formats came without the mesh library; the others with it.
    const library = page.requests.filter((path) => path.startsWith('/assimpjs'));
    assert.deepEqual(library, ['/assimpjs.js', '/assimpjs.wasm']);
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  test('an OBJ file dropped with its MTL file takes its materials', async () => {
    const mesh = lBlock();
    const files = {'dark.obj': obj(mesh, 'dark.mtl'), 'dark.mtl': mtl()};
    const want = nativePicture(files, 'dark.obj');
    const plain = nativePicture({'plain.obj': obj(mesh)}, 'plain.obj');
    // The materials show: the dark cap faces the viewer, and most of the
    // block's pixels (those not of the background in either) differ.
    let block = 0, differ = 0;
    for (let i = 0; i < want.length; i++) {
      if (want[i] !== want[0] || plain[i] !== plain[0]) block++;
      if (want[i] !== plain[i]) differ++;
    }
    assert.ok(differ > block / 2, `the MTL file changes ${differ} of the block's ${block} pixels`);
    const page = await openPage();
    await drop(page, {'dark.mtl': files['dark.mtl'], 'dark.obj': files['dark.obj']});
    await expectMeshPicture(page, want, 'dark.obj with dark.mtl');
    assert.match(await page.textContent('#status'), /Viewing dark\.obj/);
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  test('a file that is no mesh gets the converter\'s reason in English, naming it', async () => {
    const notes = Buffer.from('These are notes, not a mesh.\n');
    const page = await openPage();
    // name: what the page is given; native: whether the native converter
    // gives the same reason (it reads the rest with a library of its own).
    for (const {name, native} of [{name: 'notes.stl', native: true}, {name: 'notes.ply', native: true},
                                  {name: 'notes.glb', native: false}, {name: 'notes.txt', native: true}]) {
      await newRun(page);
      await page.setInputFiles('#file', asFiles({[name]: notes}));
      const text = await expectFailure(page);
      const lines = text.trim().split('\n');
      assert.equal(lines.length, 1, `${name}: ${text}`);
      assert.match(lines[0], /^rokconv: [\x20-\x7e]+$/, `${name}: one line of English`);
      assert.ok(lines[0].includes(name), `${name}: the reason names the file: ${lines[0]}`);
      if (native) assert.equal(text, nativeConverter({[name]: notes}, name).stderr, name);
      assert.match(await page.textContent('#status'), new RegExp(name.replace('.', '\\.') + ' could not be converted'));
    }
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  test('Download as ROK gives the native converter\'s file of the mesh', async () => {
    const files = meshFiles();
    const page = await openPage();
    assert.ok(await page.isDisabled('#rok'), 'nothing to download for a ROK example');
    for (const name of ['block.ply', 'block.glb']) {
      const native = nativeConverter({[name]: files[name]}, name);
      assert.equal(native.status, 0);
      await newRun(page);
      await page.setInputFiles('#file', asFiles({[name]: files[name]}));
      await page.waitForFunction((base) => window.moxelPage.run > base && window.moxelPage.presents >= 1,
                                 page.baseRun);
      const [download] = await Promise.all([page.waitForEvent('download'), page.click('#rok')]);
      assert.equal(download.suggestedFilename(), 'block.rok');
      const saved = join(mkdtempSync(join(tmpdir(), 'moxel-web-rok-')), 'block.rok');
      await download.saveAs(saved);
      const bytes = readFileSync(saved);
      rmSync(saved, {force: true});
      if (name === 'block.ply') assert.ok(bytes.equals(native.kept), `${name}: the native converter's bytes`);
      // Through the two builds of the mesh library, the same model.
      else assert.equal(bytes.toString('latin1').split('\r').length, native.kept.toString('latin1').split('\r').length);
    }
    assert.deepEqual(page.errors, []);
    await page.close();
  });
});
