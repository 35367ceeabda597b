// The page's file server (web/serve.mjs) on a folder made for each case:
// what it answers for files inside and outside its root, for names that
// are no regular file and for files that fail while they are read, and that
// it keeps answering after every one of them.
import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import {closeSync, constants, mkdirSync, mkdtempSync, openSync, rmSync, symlinkSync, truncateSync, writeFileSync,
  chmodSync} from 'node:fs';
import {request} from 'node:http';
import {createServer as createSocketServer} from 'node:net';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import {after, before, describe, test} from 'node:test';

import {startServer} from '../../web/serve.mjs';

let folder;
let server;
let port;
let socketServer;
let fifoHeld = -1;

// GET (or another method) of a raw request path: {status, body}, or
// {status: 0, body, cut: true} for an answer cut short.
function fetchPath(path, method = 'GET') {
  return new Promise((done, fail) => {
    const req = request({host: '127.0.0.1', port, path, method}, (response) => {
      const chunks = [];
      response.on('data', (chunk) => chunks.push(chunk));
      response.on('end', () => done({status: response.statusCode, body: Buffer.concat(chunks).toString()}));
      response.on('aborted', () => done({status: response.statusCode, cut: true}));
      response.on('error', () => done({status: response.statusCode, cut: true}));
    });
    req.on('error', (error) => (error.code === 'ECONNRESET' ? done({status: 0, cut: true}) : fail(error)));
    req.end();
  });
}

before(async () => {
  folder = mkdtempSync(join(tmpdir(), 'moxel-serve-'));
  const root = join(folder, 'page');
  mkdirSync(join(root, 'examples'), {recursive: true});
  mkdirSync(join(folder, 'outside'));
  writeFileSync(join(root, 'index.html'), 'the page\n');
  writeFileSync(join(root, 'examples', 'cube.rok'), 'ROKU4\r');
  writeFileSync(join(root, 'empty.txt'), '');
  writeFileSync(join(folder, 'outside', 'secret.txt'), 'secret\n');
  writeFileSync(join(folder, 'CMakeCache.txt'), 'the build\n');
  mkdirSync(join(root, 'folder.html'));
  symlinkSync('index.html', join(root, 'alias.html'));
  symlinkSync(join(folder, 'outside', 'secret.txt'), join(root, 'secret.txt'));
  symlinkSync('../outside', join(root, 'outside'));
  symlinkSync('nowhere', join(root, 'dangling.html'));
  symlinkSync('loop.html', join(root, 'loop.html'));
  execFileSync('mkfifo', [join(root, 'pipe.html')]);
  symlinkSync('pipe.html', join(root, 'pipe-link.html'));
  socketServer = createSocketServer();
  await new Promise((done) => socketServer.listen(join(root, 'socket.html'), done));
  server = await startServer(root, 0);
  port = server.address().port;
});

after(() => {
  if (fifoHeld >= 0) closeSync(fifoHeld);
  if (socketServer) socketServer.close();
  if (server) server.close();
  if (folder) rmSync(folder, {recursive: true, force: true});
});

describe('the page\'s file server', () => {
  test('answers each request by what the name leads to, inside its root only', async () => {
    const cases = [
      ['/', 200, 'the page\n'],
      ['/index.html', 200, 'the page\n'],
      ['/examples/cube.rok', 200, 'ROKU4\r'],
      ['/alias.html', 200, 'the page\n'],          // a link inside the root
      ['/empty.txt', 200, ''],
      ['/secret.txt', 404],                          // a link that leads out of it
      ['/outside/secret.txt', 404],                  // a folder link that leads out
      ['/../outside/secret.txt', 404],
      ['/..%2foutside%2fsecret.txt', 404],
      ['/%2e%2e/CMakeCache.txt', 404],
      ['/../CMakeCache.txt', 404],
      ['/folder.html', 404],                         // a folder
      ['/examples/', 404],                           // a folder without index.html
      ['/dangling.html', 404],
      ['/loop.html', 404],
      ['/nothing.html', 404],
      ['/index.html%00.txt', 404],
      ['/%E0%A4%A', 404],                            // no valid URI encoding
    ];
    for (const [path, status, body] of cases) {
      const got = await fetchPath(path);
      assert.equal(got.status, status, path);
      if (body !== undefined) assert.equal(got.body, body, path);
    }
    assert.equal((await fetchPath('/index.html', 'POST')).status, 405);
    assert.equal((await fetchPath('/index.html', 'HEAD')).status, 200);
  });

  // A FIFO with no writer would hold whoever opens it; every request that
  // waits holds one of the threads all file work shares, so more of them
  // than there are threads would stop every later request too. The bound is
  // for a hang only: each answer comes at once.
  test('a FIFO, a socket or a folder answers 404 at once, and the server goes on', {timeout: 30000}, async (t) => {
    // A server that waited on the FIFO would hold its opens forever; one
    // reader and writer kept open from here on lets every such open through,
    // so that the cases after this one still run.
    t.after(() => {
      fifoHeld = openSync(join(folder, 'page', 'pipe.html'), constants.O_RDWR | constants.O_NONBLOCK);
    });
    for (const path of ['/pipe.html', '/pipe-link.html', '/socket.html', '/folder.html']) {
      const answers = await Promise.all(Array.from({length: 8}, () => fetchPath(path)));
      for (const got of answers) assert.equal(got.status, 404, path);
      assert.equal((await fetchPath(path, 'HEAD')).status, 404, path);
    }
    assert.equal((await fetchPath('/index.html')).body, 'the page\n');
  });

  test('a file it may not read gives 500 and the server goes on', {skip: process.getuid() === 0 &&
      'root reads every file'}, async () => {
    const name = join(folder, 'page', 'locked.html');
    writeFileSync(name, 'locked\n');
    chmodSync(name, 0);
    assert.equal((await fetchPath('/locked.html')).status, 500);
    assert.equal((await fetchPath('/index.html')).status, 200);
  });

  test('files removed or cut short while they are served leave it answering', async () => {
    const name = join(folder, 'page', 'big.bin');
    const size = 64 << 20;
    writeFileSync(name, Buffer.alloc(size, 7));
    const pending = fetchPath('/big.bin');
    // Cut the file while its answer is on the way, and remove it.
    await new Promise((wait) => setTimeout(wait, 20));
    truncateSync(name, 0);
    rmSync(name);
    const got = await pending;
    // A busy machine may take the request only once the file has gone.
    assert.ok(got.cut || got.status === 200 || got.status === 404, 'an answer, maybe cut short');
    assert.equal((await fetchPath('/big.bin')).status, 404);
    // Requests that come and go while it is served.
    writeFileSync(name, Buffer.alloc(1 << 20, 1));
    const many = [];
    for (let i = 0; i < 20; i++) many.push(fetchPath('/big.bin'));
    rmSync(name);
    for (const answer of await Promise.all(many)) assert.ok([200, 404].includes(answer.status) || answer.cut);
    assert.equal((await fetchPath('/index.html')).body, 'the page\n');
  });
});
