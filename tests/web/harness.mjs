// What the browser tests of the web page share: the native programs run
// headless to compare with, the page served and opened in a real browser
// (Debian's Chromium, driven by Playwright), and its canvas read back.
//
// Environment: WEB_BUILD (the build, its page in page/, default build-web), MOXELFX,
// DITHDEMO and ROKCONV (the native programs, default build-webtest/...), CHROMIUM (the
// browser, default the chromium on PATH).
import assert from 'node:assert/strict';
import {spawnSync} from 'node:child_process';
import {copyFileSync, existsSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {dirname, join, resolve} from 'node:path';
import {after, before} from 'node:test';
import {fileURLToPath} from 'node:url';

import {chromium} from 'playwright-core';

import {startServer} from '../../web/serve.mjs';
import {readDisplayPng} from './png.mjs';

export const ROOT = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
export const WEB_BUILD = resolve(ROOT, process.env.WEB_BUILD || 'build-web');
export const MOXELFX = resolve(ROOT, process.env.MOXELFX || 'build-webtest/moxelfx');
export const DITHDEMO = resolve(ROOT, process.env.DITHDEMO || 'build-webtest/dithdemo');
export const ROKCONV = resolve(ROOT, process.env.ROKCONV || 'build-webtest/rokconv');
export const EXAMPLES = join(ROOT, 'examples');

// Key names as --keys takes them, and as Playwright presses them.
const BROWSER_KEYS = {
  Up: 'ArrowUp', Down: 'ArrowDown', Left: 'ArrowLeft', Right: 'ArrowRight',
  PgUp: 'PageUp', PgDn: 'PageDown', Esc: 'Escape', Space: ' ', 'Ctrl+F9': 'Control+F9',
};
export const browserKey = (name) => BROWSER_KEYS[name] || name;

function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  const found = spawnSync('sh', ['-c', 'command -v chromium'], {encoding: 'utf8'});
  assert.equal(found.status, 0, 'no chromium on PATH (tools/deps.sh browser installs it)');
  return found.stdout.trim();
}

// --- the native side -------------------------------------------------------

// Runs a native program headless in a fresh folder holding the model file
// under the name the page gives it; returns its output, status, pictures and
// the GIF of the same run (--record=run.gif).
export function runNative(program, {model, args = [], keys = []}) {
  const folder = mkdtempSync(join(tmpdir(), 'moxel-web-'));
  try {
    const programArgs = [];
    if (model) {
      if (model.bytes) writeFileSync(join(folder, model.name), model.bytes);
      else if (model.path) copyFileSync(model.path, join(folder, model.name));
      programArgs.push(model.name);   // neither: a file that is not there
    }
    const run = spawnSync(program, [
      '--display=none', '--encoding=utf8', '--record=pictures', '--record=run.gif', `--keys=${keys.join(',')}`,
      ...programArgs, ...args], {cwd: folder, encoding: 'utf8'});
    assert.equal(run.error, undefined, `${program} did not run`);
    const pictures = join(folder, 'pictures');
    const frames = readdirSync(pictures).sort().map((name) => readDisplayPng(join(pictures, name)));
    const gifPath = join(folder, 'run.gif');
    const gif = existsSync(gifPath) ? readFileSync(gifPath) : null;
    return {status: run.status, stdout: run.stdout, stderr: run.stderr, frames, gif};
  } finally {
    rmSync(folder, {recursive: true, force: true});
  }
}

// --- the browser side ------------------------------------------------------

let server;
let browser;
let origin;
// Every request a page made for anything but its own files.
export const outsideRequests = [];

// The server and the browser for the tests of the file that calls this.
export function useBrowser() {
  before(startBrowser);
  after(stopBrowser);
}

async function startBrowser() {
  server = await startServer(join(WEB_BUILD, 'page'), 0);
  origin = `http://127.0.0.1:${server.address().port}`;
  const root = typeof process.getuid === 'function' && process.getuid() === 0;
  browser = await chromium.launch({
    executablePath: findChromium(),
    headless: true,
    chromiumSandbox: !root,   // Playwright adds --no-sandbox when false
    args: ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
           '--disable-component-update', '--disable-sync'],
  });
}

async function stopBrowser() {
  if (browser) await browser.close();
  if (server) server.close();
}

// The page, once it has shown its first picture: the first example, which
// it shows without being asked. Pictures are then compared only from the
// runs started after that (newRun).
export async function openPage() {
  const page = await browser.newPage({viewport: {width: 1400, height: 1100}});
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  page.requests = [];   // the page's own files it asked for, by path
  page.on('request', (request) => {
    const url = request.url();
    if (url.startsWith(origin + '/')) page.requests.push(url.slice(origin.length));
    if (!url.startsWith(origin + '/') && !url.startsWith('data:')) outsideRequests.push(url);
  });
  page.errors = errors;
  await page.goto(origin + '/');
  await page.waitForFunction(() => document.querySelectorAll('#example option').length > 0);
  await page.waitForFunction(() => window.moxelPage.presents >= 1);
  await newRun(page);
  return page;
}

// The pictures to compare next are those of a run started from now on.
export async function newRun(page) {
  page.baseRun = await page.evaluate(() => window.moxelPage.run);
}

// The canvas read back: each display row must be drawn twice, in one of the
// four greys; returns the pixel values as digits, and the scale it is shown at.
export async function canvasPicture(page) {
  return page.evaluate(() => {
    const canvas = document.getElementById('canvas');
    const data = canvas.getContext('2d').getImageData(0, 0, 640, 480).data;
    const greys = {0xFF: '0', 0xAA: '1', 0x55: '2', 0x00: '3'};
    let values = '';
    let problem = null;
    for (let y = 0; y < 240 && problem === null; y++) {
      for (let x = 0; x < 640; x++) {
        const top = (2 * y * 640 + x) * 4;
        const below = top + 640 * 4;
        const value = greys[data[top]];
        if (value === undefined || data[top + 1] !== data[top] || data[top + 2] !== data[top] ||
            data[top + 3] !== 255) {
          problem = `pixel (${x}, ${y}) is not one of the four greys`;
          break;
        }
        for (let i = 0; i < 4; i++) {
          if (data[below + i] !== data[top + i]) problem = `row ${y} is not drawn twice`;
        }
        values += value;
      }
    }
    const box = canvas.getBoundingClientRect();
    const ratio = window.devicePixelRatio || 1;
    return {values, problem, width: box.width * ratio, height: box.height * ratio,
            rendering: getComputedStyle(canvas).imageRendering};
  });
}

export function firstDifference(got, want) {
  let count = 0, first = -1;
  for (let i = 0; i < want.length; i++) {
    if (got[i] !== want[i]) {
      count++;
      if (first < 0) first = i;
    }
  }
  return count === 0 ? null
    : `${count} pixels differ, the first at (${first % 640}, ${Math.floor(first / 640)})`;
}

export async function expectPicture(page, frames, number, what) {
  await page.waitForFunction(([n, base]) => window.moxelPage.run > base && window.moxelPage.presents >= n,
                             [number, page.baseRun]);
  assert.equal(await page.evaluate(() => window.moxelPage.presents), number,
               `${what}: pictures shown so far`);
  const picture = await canvasPicture(page);
  assert.equal(picture.problem, null, what);
  assert.equal(picture.values.length, 640 * 240);
  assert.equal(firstDifference(picture.values, frames[number - 1]), null,
               `${what}: the picture differs from native picture ${number}`);
  const scale = picture.width / 640;
  assert.ok(Number.isInteger(scale) && scale >= 1 && picture.height === 480 * scale,
            `${what}: shown at ${picture.width} x ${picture.height} device pixels`);
  assert.equal(picture.rendering, 'pixelated');
}

export async function expectEnd(page, status) {
  await page.waitForFunction((base) => window.moxelPage.run > base && window.moxelPage.state === 'ended',
                             page.baseRun);
  assert.equal(await page.getAttribute('#status', 'data-exit-status'), String(status));
  assert.ok(await page.isVisible('#again'), 'the page offers to start again');
}

// Presses each key on the canvas and compares the picture the program shows
// next; steps[i] is [key name, the native picture number shown after it].
export async function typeAndCompare(page, frames, steps) {
  for (const [key, number] of steps) {
    await page.keyboard.press(browserKey(key));
    if (number !== null) await expectPicture(page, frames, number, `after ${key}`);
  }
}

export async function messages(page) {
  return page.textContent('#messages');
}

