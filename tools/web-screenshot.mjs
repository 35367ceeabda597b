// The screenshot of the web page showing a mesh, for the README: the page
// of a build (make web) in headless Chromium, a mesh of Debian's
// assimp-testmodels opened with the file input and turned a little by the
// viewer's options, the page's top down to its messages.
// Usage: node tools/web-screenshot.mjs [PAGE_DIR [OUT.png]]
//   (build-web/page, docs/pictures/web-page-mesh.png)
import {spawnSync} from 'node:child_process';
import {dirname, join, resolve} from 'node:path';
import {fileURLToPath} from 'node:url';

const ROOT = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const {chromium} = await import(join(ROOT, 'tests/web/node_modules/playwright-core/index.mjs'));
const {startServer} = await import(join(ROOT, 'web/serve.mjs'));
const pageDir = resolve(process.argv[2] || join(ROOT, 'build-web/page'));
const out = resolve(process.argv[3] || join(ROOT, 'docs/pictures/web-page-mesh.png'));
const MESH = process.env.MESH || '/usr/share/assimp/models/OBJ/WusonOBJ.obj';

const server = await startServer(pageDir, 0);
const found = spawnSync('sh', ['-c', 'command -v chromium'], {encoding: 'utf8'});
const browser = await chromium.launch({
  executablePath: process.env.CHROMIUM || found.stdout.trim(), headless: true,
  args: ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
         '--disable-component-update', '--disable-sync'],
});
const page = await browser.newPage({viewport: {width: 1320, height: 1400}});
await page.goto(`http://127.0.0.1:${server.address().port}/`);
await page.waitForFunction(() => document.querySelectorAll('#thumbs canvas[data-drawn]').length > 0);
await page.fill('#options', '-y30 -x-20');
await page.setInputFiles('#file', MESH);
await page.waitForFunction(() => window.moxelPage.last.model.mesh && window.moxelPage.presents >= 1, null,
                           {timeout: 60000});
await page.mouse.move(0, 0);
const bottom = await page.evaluate(() => document.getElementById('output').getBoundingClientRect().bottom);
await page.screenshot({path: out, fullPage: true, clip: {x: 0, y: 0, width: 1320, height: Math.ceil(bottom) + 8}});
await browser.close();
server.close();
console.log(out);
