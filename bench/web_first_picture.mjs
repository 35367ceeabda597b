// The web page's first picture of a visit that opens ROK files only: the
// time from the start of the page's load to the first picture of the first
// example on the canvas, in headless Chromium, in a fresh browser context
// each time (nothing cached), and the main thread's CPU time until then.
// Given a second page folder (a peer: the page of another commit), it
// measures both in turns and gives the ratios. A page that does not show
// the first example by itself has its View button pressed as soon as the
// example list is there, as the quickest user would.
//
// Usage: node bench/web_first_picture.mjs PAGE_DIR [PEER_PAGE_DIR] [RUNS]
// (make web-bench measures build-web/page alone; tests/web/ holds the
// driver, playwright-core).
import {spawnSync} from 'node:child_process';
import {existsSync} from 'node:fs';
import {dirname, join, resolve} from 'node:path';
import {fileURLToPath} from 'node:url';

const ROOT = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const {chromium} = await import(join(ROOT, 'tests/web/node_modules/playwright-core/index.mjs'));
const {startServer} = await import(join(ROOT, 'web/serve.mjs'));

const args = process.argv.slice(2);
const runs = args.length > 0 && /^\d+$/.test(args[args.length - 1]) ? Number(args.pop()) : 15;
const folders = args.map((folder) => resolve(folder));
if (folders.length < 1 || folders.length > 2 || !folders.every((f) => existsSync(join(f, 'index.html')))) {
  console.error('usage: node bench/web_first_picture.mjs PAGE_DIR [PEER_PAGE_DIR] [RUNS]');
  process.exit(2);
}

// Set in the page before its scripts: the time of the first picture (the
// status line turning to "running"), and View pressed where the page
// shows nothing by itself.
function watchFirstPicture() {
  window.firstPictureAt = null;
  const observer = new MutationObserver(() => {
    const status = document.getElementById('status');
    if (window.firstPictureAt === null && status && status.dataset.state === 'running') {
      window.firstPictureAt = performance.now();
    }
    const example = document.getElementById('example');
    const view = document.getElementById('view-example');
    const showsByItself = window.moxelPage && 'firstPicture' in window.moxelPage;
    if (!window.viewPressed && !showsByItself && example && example.options.length > 0 && view) {
      window.viewPressed = true;
      view.click();
    }
  });
  observer.observe(document, {subtree: true, childList: true, attributes: true});
}

const found = spawnSync('sh', ['-c', 'command -v chromium'], {encoding: 'utf8'});
const browser = await chromium.launch({
  executablePath: process.env.CHROMIUM || found.stdout.trim(),
  headless: true,
  args: ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
         '--disable-component-update', '--disable-sync'],
});
const servers = await Promise.all(folders.map((folder) => startServer(folder, 0)));

async function measure(server) {
  const context = await browser.newContext({viewport: {width: 1400, height: 1100}});
  const page = await context.newPage();
  await page.addInitScript(watchFirstPicture);
  const cdp = await context.newCDPSession(page);
  await cdp.send('Performance.enable');
  await page.goto(`http://127.0.0.1:${server.address().port}/`);
  await page.waitForFunction(() => window.firstPictureAt !== null, null, {timeout: 30000, polling: 5});
  const wall = await page.evaluate(() => window.firstPictureAt);
  const metrics = (await cdp.send('Performance.getMetrics')).metrics;
  const cpu = 1000 * metrics.find((m) => m.name === 'TaskDuration').value;
  await context.close();
  return {wall, cpu};
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
};

const results = folders.map(() => ({wall: [], cpu: []}));
for (let run = 0; run < runs; run++) {
  for (let k = 0; k < folders.length; k++) {
    const {wall, cpu} = await measure(servers[k]);
    results[k].wall.push(wall);
    results[k].cpu.push(cpu);
  }
}
await browser.close();
for (const server of servers) server.close();

folders.forEach((folder, k) => {
  console.log(`${folder}: first picture ${median(results[k].wall).toFixed(0)} ms wall, ` +
              `${median(results[k].cpu).toFixed(0)} ms CPU of the main thread (median of ${runs})`);
});
if (folders.length === 2) {
  console.log(`ratio (first / peer): wall ${(median(results[0].wall) / median(results[1].wall)).toFixed(3)}, ` +
              `CPU ${(median(results[0].cpu) / median(results[1].cpu)).toFixed(3)}`);
}
