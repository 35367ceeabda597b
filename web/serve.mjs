// A small static file server for the web build, on this machine only:
//   node web/serve.mjs [FOLDER [PORT]]   (default build-web/page, port 8080)
// Also used by the browser tests, which start it on a free port.
//
// It serves the files under FOLDER and nothing else: a request is mapped to
// a name under the folder, and that name's real path (every symbolic link
// followed) must still lie inside the folder's real path. A file that is
// not there, not a regular file, or outside the folder is answered with 404;
// one that cannot be read with 500; and no failure of a request ends the
// server.
//
// No request waits on what a name leads to: the name is opened without
// blocking (a FIFO with no writer, or a device, would otherwise hold one of
// the few threads that all file work shares, and after a handful of such
// requests every request would wait), and only then does the descriptor's
// own kind decide whether it is served.
import {createServer} from 'node:http';
import {constants, createReadStream, realpathSync, statSync} from 'node:fs';
import {open, realpath} from 'node:fs/promises';
import {extname, join, normalize, resolve, sep} from 'node:path';
import {fileURLToPath} from 'node:url';

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json',
  '.wasm': 'application/wasm',
  '.rok': 'application/octet-stream',
  '.png': 'image/png',
};

// Failures that mean "there is no such file here" (ENXIO is what opening a
// socket gives); every other one is the server's own trouble.
const NOT_THERE = new Set(['ENOENT', 'ENOTDIR', 'ELOOP', 'ENAMETOOLONG', 'EISDIR', 'ENXIO']);

// Reading only; never waiting for a writer or a device; never taking a
// terminal as the server's own; and never following a link that took the
// real path's place after it was resolved.
const OPEN_FLAGS = constants.O_RDONLY | constants.O_NONBLOCK | constants.O_NOCTTY | constants.O_NOFOLLOW;

const inside = (root, path) => path === root || path.startsWith(root + sep);

// The name under root that a request path names, or null for one outside it.
function nameFor(root, url) {
  let path;
  try {
    path = decodeURIComponent(new URL(url, 'http://localhost').pathname);
  } catch {
    return null;
  }
  if (path.includes('\0')) return null;
  if (path.endsWith('/')) path += 'index.html';
  const name = normalize(join(root, path));
  return inside(root, name) ? name : null;
}

function answer(response, code, text) {
  if (response.headersSent) {
    response.destroy();
    return;
  }
  response.writeHead(code, {'Content-Type': 'text/plain; charset=utf-8'});
  response.end(text + '\n');
}

function failureCode(error) {
  return error && NOT_THERE.has(error.code) ? 404 : 500;
}

// Opens the file a request names: its real path inside root, a regular
// file by what the opened descriptor says (a FIFO, a folder, a device or a
// socket is not served). Resolves to {handle, size, real} or rejects with
// {code}. O_NONBLOCK changes nothing for the reads of a regular file.
async function openServed(root, url) {
  const name = nameFor(root, url);
  if (name === null) throw {code: 404};
  let real;
  try {
    real = await realpath(name);
  } catch (error) {
    throw {code: failureCode(error)};
  }
  if (!inside(root, real)) throw {code: 404};
  let handle;
  try {
    handle = await open(real, OPEN_FLAGS);
  } catch (error) {
    throw {code: failureCode(error)};
  }
  try {
    const info = await handle.stat();
    if (!info.isFile()) throw {code: 404};
    return {handle, size: info.size, real};
  } catch (error) {
    await handle.close().catch(() => {});
    throw error && error.code === 404 ? error : {code: failureCode(error)};
  }
}

async function serve(root, request, response) {
  if (request.method !== 'GET' && request.method !== 'HEAD') {
    answer(response, 405, 'method not allowed');
    return;
  }
  let file;
  try {
    file = await openServed(root, request.url);
  } catch (error) {
    const code = error && error.code === 404 ? 404 : 500;
    answer(response, code, code === 404 ? 'not found' : 'cannot read the file');
    return;
  }
  response.writeHead(200, {
    'Content-Type': TYPES[extname(file.real).toLowerCase()] || 'application/octet-stream',
    'Content-Length': file.size,
    'Cache-Control': 'no-cache',
  });
  if (request.method === 'HEAD') {
    await file.handle.close().catch(() => {});
    response.end();
    return;
  }
  // The stream closes the handle when it ends or fails; a read that fails
  // part-way cuts the answer short, which the client sees as incomplete.
  const stream = createReadStream(null, {fd: file.handle, autoClose: true, end: Math.max(file.size - 1, 0)});
  if (file.size === 0) {
    stream.destroy();
    response.end();
    return;
  }
  stream.on('error', () => response.destroy());
  stream.on('end', () => {
    if (stream.bytesRead < file.size) response.destroy();
    else response.end();
  });
  response.on('close', () => stream.destroy());
  stream.pipe(response, {end: false});
}

export function startServer(folder, port = 0, host = '127.0.0.1') {
  const root = realpathSync(resolve(folder));
  const server = createServer((request, response) => {
    serve(root, request, response).catch(() => answer(response, 500, 'cannot read the file'));
  });
  server.on('clientError', (error, socket) => socket.destroy());
  return new Promise((done, fail) => {
    server.once('error', fail);
    server.listen(port, host, () => done(server));
  });
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const folder = process.argv[2] || 'build-web/page';
  const port = Number(process.argv[3] || 8080);
  try {
    statSync(join(folder, 'index.html'));
  } catch {
    console.error(`serve: no ${join(folder, 'index.html')}: build the page first (make web)`);
    process.exit(1);
  }
  startServer(folder, port).then((server) => {
    console.log(`serve: ${resolve(folder)} at http://127.0.0.1:${server.address().port}/ (Ctrl+C ends)`);
  }, (error) => {
    console.error(`serve: ${error.message}`);
    process.exit(1);
  });
}
