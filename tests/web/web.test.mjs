// The web page in a real browser (Debian's Chromium, driven by Playwright):
// each run types keys on the canvas and compares every picture the page
// shows with the pictures the native program records for the same keys
// (--display=none --record), and the messages and exit status likewise;
// the GIF the page offers for download is read back against them too.
// The helpers are in harness.mjs.
import assert from 'node:assert/strict';
import {mkdtempSync, readFileSync, rmSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {dirname, join} from 'node:path';
import {describe, test} from 'node:test';

import {readGif} from './gif.mjs';
import {DITHDEMO, EXAMPLES, MOXELFX, expectEnd, expectPicture, firstDifference, messages, newRun, openPage,
        outsideRequests, runNative, typeAndCompare, useBrowser} from './harness.mjs';

useBrowser();

// --- the runs --------------------------------------------------------------

describe('the web page', {timeout: 120000}, () => {
  test('views a model opened with the file input, key by key like the native viewer', async () => {
    const keys = ['Up', 'Left', 'PgUp', 'Delete', 'Insert', 'F3', 'Tab', 'w', 'Right',
                  'Ctrl+F9', 'p', 'Backspace', 'Enter', 'PgDn', 'Down', 'F10', 'Esc'];
    const model = {name: 'torus.rok', path: join(EXAMPLES, 'torus.rok')};
    const native = runNative(MOXELFX, {model, args: ['-x30'], keys});
    assert.equal(native.status, 0);
    assert.equal(native.frames.length, keys.length);

    const page = await openPage();
    await page.fill('#options', '-x30');
    await page.setInputFiles('#file', model.path);
    await expectPicture(page, native.frames, 1, 'first frame');
    // Each key gives one wait and one picture, Ctrl+F9 too (it draws nothing
    // new); Escape ends the viewer with the last picture left on the canvas.
    const steps = keys.slice(0, -1).map((key, i) => [key, i + 2]);
    await typeAndCompare(page, native.frames, [...steps, ['Esc', null]]);
    await expectEnd(page, 0);
    await expectPicture(page, native.frames, keys.length, 'after Esc');
    assert.equal(await messages(page), native.stdout);
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  test('views a bundled example with options from the field', async () => {
    const keys = ['Right', 'Right', 'F5', 'Esc'];
    const args = ['-w', '-y45', '-b200'];
    const native = runNative(MOXELFX, {model: {name: 'pyramid.rok', path: join(EXAMPLES, 'pyramid.rok')},
                                       args, keys});
    const page = await openPage();
    await page.selectOption('#example', 'pyramid.rok');
    await page.fill('#options', args.join(' '));
    await page.click('#view-example');
    await expectPicture(page, native.frames, 1, 'first frame');
    await typeAndCompare(page, native.frames, [['Right', 2], ['Right', 3], ['F5', 4], ['Esc', null]]);
    await expectEnd(page, native.status);
    assert.equal(await messages(page), native.stdout);
    await page.close();
  });

  test('a drag and a wheel turn on the canvas type the key words of the native viewer', async () => {
    // One step of 32 picture pixels each: across, down, a wheel notch away,
    // towards, and across with Shift held.
    const keys = ['Right', 'Down', 'Insert', 'Delete', 'PgDn', 'Left', 'Esc'];
    const native = runNative(MOXELFX, {model: {name: 'cube.rok', path: join(EXAMPLES, 'cube.rok')},
                                       args: ['-x30'], keys});
    const page = await openPage();
    await page.selectOption('#example', 'cube.rok');
    await page.fill('#options', '-x30');
    await page.click('#view-example');
    await expectPicture(page, native.frames, 1, 'first frame');
    const box = await page.locator('#canvas').boundingBox();
    const perPixel = box.width / 640;   // CSS pixels of one picture pixel
    const at = (x, y) => [box.x + x * perPixel, box.y + y * perPixel];
    await page.mouse.move(...at(200, 200));
    await page.mouse.down();
    await page.mouse.move(...at(240, 210));           // 40 across: one Right
    await expectPicture(page, native.frames, 2, 'after a drag to the right');
    await page.mouse.move(...at(250, 245));           // from 232: 35 down: one Down
    await expectPicture(page, native.frames, 3, 'after a drag down');
    await page.mouse.up();
    await page.mouse.move(...at(320, 240));           // no button held: nothing
    await page.mouse.wheel(0, -100);
    await expectPicture(page, native.frames, 4, 'after the wheel turned away');
    await page.mouse.wheel(0, 100);
    await expectPicture(page, native.frames, 5, 'after the wheel turned back');
    await page.keyboard.down('Shift');
    await page.mouse.down();
    await page.mouse.move(...at(360, 250));           // 40 across with Shift: one PgDn
    await expectPicture(page, native.frames, 6, 'after a drag with Shift');
    await page.keyboard.up('Shift');
    await page.mouse.move(...at(320, 250));           // back 40, from 352: one Left
    await expectPicture(page, native.frames, 7, 'after a drag to the left');
    await page.mouse.up();
    await page.keyboard.press('Escape');
    await expectEnd(page, 0);
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  test('runs the demo through its eight waits, and again in a fresh instance', async () => {
    // An extended key gives the demo two characters, so Up passes two waits.
    const keys = ['a', 'Space', 'Enter', 'Up', 'Tab', 'Esc', 'z'];
    const native = runNative(DITHDEMO, {keys});
    assert.equal(native.status, 0);
    assert.equal(native.frames.length, 8);

    const page = await openPage();
    await page.click('#run-demo');
    await expectPicture(page, native.frames, 1, 'stage 1');
    await typeAndCompare(page, native.frames,
                         [['a', 2], ['Space', 3], ['Enter', 4], ['Up', 6], ['Tab', 7], ['Esc', 8], ['z', null]]);
    await expectEnd(page, 0);
    assert.match(await page.textContent('#status'), /demo has ended/);

    await newRun(page);
    await page.click('#again');
    await expectPicture(page, native.frames, 1, 'stage 1 of the second run');
    await typeAndCompare(page, native.frames, [['x', 2]]);
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  test('a dropped file that is not a model shows the viewer\'s message and status', async () => {
    const bytes = Buffer.from('These are notes, not a model.\rROKU4\rPOINT\r');
    const native = runNative(MOXELFX, {model: {name: 'notes.rok', bytes}});
    // No complete point section: the vertices cannot be allocated.
    assert.equal(native.status, 255);
    assert.ok(native.stdout.endsWith('\nData Check Start\nROK Header Find\nメモリが足りません.p\n'));
    // and the reason in words after it, on the error stream: past the end
    // the reader keeps its last line, "POINT", which then stands where the
    // 15th line after the header should, and the points never begin.
    assert.equal(native.stderr, 'moxelfx: notes.rok: the file ends inside the point section (line 3)\n');

    const page = await openPage();
    const transfer = await page.evaluateHandle((text) => {
      const data = new DataTransfer();
      data.items.add(new File([text], 'notes.rok'));   // ASCII: its bytes as they are
      return data;
    }, bytes.toString('ascii'));
    await page.dispatchEvent('#canvas', 'drop', {dataTransfer: transfer});
    await expectEnd(page, 255);
    assert.equal(await messages(page), native.stdout + native.stderr);
    assert.match(await page.textContent('#status'), /notes\.rok with exit status 255/);
    assert.equal(await page.evaluate(() => window.moxelPage.presents), 0);
    assert.ok(await page.isDisabled('#gif'), 'no GIF before a picture');
    await page.close();
  });

  test('a model that cannot be read shows the viewer\'s message, and a new run ends the old', async () => {
    const native = runNative(MOXELFX, {model: {name: 'gone.rok'}});
    assert.equal(native.status, 2);
    assert.ok(native.stdout.endsWith('\tMOXELHX.exe [input.rok]\n'));
    assert.equal(native.stderr, 'moxelfx: cannot open gone.rok: No such file or directory\n');

    const page = await openPage();
    // A viewer still waiting for a key when the next run starts.
    await page.click('#view-example');
    await page.waitForFunction((base) => window.moxelPage.run > base && window.moxelPage.presents === 1,
                               page.baseRun);
    await newRun(page);
    // An example the server does not have: the page cannot read it.
    await page.evaluate(() => {
      const option = document.createElement('option');
      option.value = option.textContent = 'gone.rok';
      document.getElementById('example').appendChild(option);
    });
    await page.selectOption('#example', 'gone.rok');
    await page.click('#view-example');
    await expectEnd(page, 2);
    assert.equal(await messages(page), native.stdout + native.stderr);
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  test('offers the pictures of a run as the GIF the native program records', async () => {
    const keys = ['Right', 'Right', 'w', 'Up', 'F3', 'Insert', 'Esc'];
    const model = {name: 'torus.rok', path: join(EXAMPLES, 'torus.rok')};
    const native = runNative(MOXELFX, {model, args: ['-x30'], keys});
    assert.equal(native.status, 0);
    const nativeGif = readGif(native.gif);

    const page = await openPage();
    await page.fill('#options', '-x30');
    await page.setInputFiles('#file', model.path);
    await expectPicture(page, native.frames, 1, 'first frame');
    await typeAndCompare(page, native.frames, [...keys.slice(0, -1).map((key, i) => [key, i + 2]), ['Esc', null]]);
    await expectEnd(page, 0);
    const [download] = await Promise.all([page.waitForEvent('download'), page.click('#gif')]);
    assert.equal(download.suggestedFilename(), 'torus.gif');
    const saved = join(mkdtempSync(join(tmpdir(), 'moxel-web-gif-')), 'torus.gif');
    await download.saveAs(saved);
    const pageGif = readGif(readFileSync(saved));
    rmSync(dirname(saved), {recursive: true, force: true});

    // Both: 640 x 480, the four greys, looping, 0.15 s a frame, and every
    // frame the native PNG picture with each row twice.
    for (const [what, gif] of [['native', nativeGif], ['page', pageGif]]) {
      assert.equal(gif.width, 640, what);
      assert.equal(gif.height, 480, what);
      assert.ok(gif.loops, `${what}: loops`);
      assert.equal(gif.frames.length, native.frames.length, `${what}: frames`);
      assert.deepEqual(gif.delays, native.frames.map(() => 15), `${what}: delays`);
      const greys = {255: '0', 170: '1', 85: '2', 0: '3'};
      gif.frames.forEach((frame, f) => {
        let values = '';
        for (let y = 0; y < 480; y += 2) {
          for (let x = 0; x < 640; x++) {
            const [r, g, b] = gif.palette[frame[y * 640 + x]];
            const below = frame[(y + 1) * 640 + x];
            values += r === g && g === b && greys[r] !== undefined && below === frame[y * 640 + x]
              ? greys[r] : '?';
          }
        }
        assert.equal(firstDifference(values, native.frames[f]), null, `${what} frame ${f + 1}`);
      });
    }
    // A new run starts a new GIF.
    await newRun(page);
    await page.click('#again');
    await expectPicture(page, native.frames, 1, 'first frame again');
    assert.equal(await page.evaluate(() => window.moxelPage.gifFrames), 1);
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  test('the page asks nothing of the network but its own files', () => {
    assert.deepEqual(outsideRequests, []);
  });
});
