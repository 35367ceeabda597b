// The page around the two programs: it picks what to run, starts a fresh
// module instance for every run (the programs keep their state in globals
// and end by exiting), shows what they print and tells how they ended.
'use strict';

(function () {
  const $ = (id) => document.getElementById(id);
  const PICTURE_WIDTH = 640;
  const PICTURE_HEIGHT = 480;   // each display row shown twice
  // Host options of every run: Japanese messages in UTF-8.
  const HOST_ARGS = ['--encoding=utf8'];

  // What the page shows of the current run; window.moxelPage for tests.
  const page = {
    run: 0,            // number of the current run
    program: null,     // 'moxelfx' or 'dithdemo'
    state: 'idle',     // idle, starting, running, ended, failed
    presents: 0,       // pictures shown in this run
    status: null,      // exit status once ended
    last: null,        // what the last run was started with
    gifFrames: 0,      // frames of this run's GIF
  };
  window.moxelPage = page;

  // --- the picture ---------------------------------------------------------

  // The largest whole multiple of 640 x 480 device pixels that fits the
  // frame's width and most of the window's height, at least 1.
  function fitCanvas(canvas) {
    const ratio = window.devicePixelRatio || 1;
    const width = $('frame').clientWidth * ratio;
    const height = Math.max(window.innerHeight - 160, PICTURE_HEIGHT / ratio) * ratio;
    const scale = Math.max(1, Math.floor(Math.min(width / PICTURE_WIDTH, height / PICTURE_HEIGHT)));
    canvas.style.width = (PICTURE_WIDTH * scale / ratio) + 'px';
    canvas.style.height = (PICTURE_HEIGHT * scale / ratio) + 'px';
  }

  // --- the mouse -------------------------------------------------------------

  // A drag across the picture and the wheel go to the program's host, in
  // pixels of the 640 x 480 picture and whole notches, through the calls the
  // display sets on the run's module while it is open. The host types the
  // key words the window types (an arrow key for each 32 pixels, with Shift
  // PgUp or PgDn; Insert for each notch away from the user, Delete towards)
  // or, in a program that takes the pointer smoothly, gathers the motion.
  const WHEEL_PIXELS = 100;   // a notch, for wheels that count pixels
  const WHEEL_LINES = 3;      // a notch, for wheels that count lines

  function pointerCall(name, ...args) {
    if (current && typeof current[name] === 'function') current[name](...args);
  }

  // Where the pointer is, in whole pixels of the 640 x 480 picture.
  function picturePoint(canvas, event) {
    const box = canvas.getBoundingClientRect();
    return {
      x: Math.round((event.clientX - box.left) * PICTURE_WIDTH / Math.max(1, box.width)),
      y: Math.round((event.clientY - box.top) * PICTURE_HEIGHT / Math.max(1, box.height)),
    };
  }

  function listenToMouse(canvas) {
    let last = null;   // where the pointer was during a drag
    canvas.addEventListener('pointerdown', (event) => {
      canvas.focus();
      last = picturePoint(canvas, event);
      pointerCall('pointerPress');
      canvas.setPointerCapture(event.pointerId);
      event.preventDefault();
    });
    const release = () => { last = null; };
    canvas.addEventListener('pointerup', release);
    canvas.addEventListener('pointercancel', release);
    canvas.addEventListener('pointermove', (event) => {
      if (!last) return;
      const at = picturePoint(canvas, event);
      if (at.x === last.x && at.y === last.y) return;
      pointerCall('pointerDrag', at.x - last.x, at.y - last.y, event.shiftKey);
      last = at;
    });
    let wheel = 0;   // notches turned towards the user, in parts of a notch
    canvas.addEventListener('wheel', (event) => {
      event.preventDefault();
      if (event.deltaMode === WheelEvent.DOM_DELTA_PIXEL) wheel += event.deltaY / WHEEL_PIXELS;
      else if (event.deltaMode === WheelEvent.DOM_DELTA_LINE) wheel += event.deltaY / WHEEL_LINES;
      else wheel += Math.sign(event.deltaY);
      const whole = Math.trunc(wheel);
      wheel -= whole;
      if (whole !== 0) pointerCall('pointerWheel', -whole);
    }, {passive: false});
  }

  // A new canvas for each run: the keys of an earlier instance stay with
  // the old one.
  function freshCanvas() {
    const old = $('canvas');
    const canvas = old.cloneNode(false);
    old.replaceWith(canvas);
    canvas.addEventListener('mousedown', () => canvas.focus());
    listenToMouse(canvas);
    fitCanvas(canvas);
    return canvas;
  }

  // --- the GIF of a run -----------------------------------------------------

  // Every picture a run shows becomes a frame of an animated GIF, the same
  // as the native --record=FILE.gif writes with giflib: 640 x 480 as the
  // canvas shows it, each frame after the first only the rectangle that
  // changed (at least one pixel), 0.15 s a frame, looping for ever. The page
  // has no giflib, so it compresses each frame here (LZW) when it is shown
  // and keeps the compressed frames; the file is put together on download.
  const GIF_DELAY = 15;          // hundredths of a second
  const GIF_MOST_FRAMES = 2000;  // later pictures are not kept

  function newGif() {
    return {colours: new Map(), palette: [], frames: [], last: null};
  }

  // Palette indices of the canvas's pixels, each new colour the next index.
  function canvasIndices(gif, canvas) {
    const rgba = new Uint32Array(canvas.getContext('2d')
      .getImageData(0, 0, PICTURE_WIDTH, PICTURE_HEIGHT).data.buffer);
    const indices = new Uint8Array(rgba.length);
    let lastColour = -1, lastIndex = 0;   // runs of one colour look it up once
    for (let i = 0; i < rgba.length; i++) {
      if (rgba[i] === lastColour) {
        indices[i] = lastIndex;
        continue;
      }
      let index = gif.colours.get(rgba[i]);
      if (index === undefined) {
        index = Math.min(gif.palette.length, 255);
        if (gif.palette.length < 256) {
          gif.colours.set(rgba[i], index);
          gif.palette.push(rgba[i]);
        }
      }
      indices[i] = index;
      lastColour = rgba[i];
      lastIndex = index;
    }
    return indices;
  }

  // The smallest rectangle holding every pixel that differs from the frame
  // before; the whole picture for the first frame, one pixel for none.
  function changedBox(before, now) {
    if (!before) return {left: 0, top: 0, width: PICTURE_WIDTH, height: PICTURE_HEIGHT};
    let top = -1, bottom = -1, left = PICTURE_WIDTH, right = -1;
    for (let y = 0; y < PICTURE_HEIGHT; y++) {
      const row = y * PICTURE_WIDTH;
      let from = 0, to = PICTURE_WIDTH - 1;
      while (from < PICTURE_WIDTH && before[row + from] === now[row + from]) from++;
      if (from === PICTURE_WIDTH) continue;
      while (before[row + to] === now[row + to]) to--;
      if (top < 0) top = y;
      bottom = y;
      left = Math.min(left, from);
      right = Math.max(right, to);
    }
    if (top < 0) return {left: 0, top: 0, width: 1, height: 1};
    return {left, top, width: right - left + 1, height: bottom - top + 1};
  }

  // GIF's variable-width LZW of the box's indices, codes packed from the
  // low bit; the dictionary is a table of children per code.
  function lzw(indices, box, minCodeSize) {
    const clear = 1 << minCodeSize, end = clear + 1;
    const children = new Uint16Array(4096 << minCodeSize);
    const bytes = [];
    let bits = 0, bitCount = 0, codeSize = minCodeSize + 1, next = end + 1;
    const put = (code) => {
      bits |= code << bitCount;
      bitCount += codeSize;
      while (bitCount >= 8) {
        bytes.push(bits & 0xFF);
        bits >>>= 8;
        bitCount -= 8;
      }
    };
    put(clear);
    let prefix = -1;
    for (let y = box.top; y < box.top + box.height; y++) {
      const row = y * PICTURE_WIDTH;
      for (let x = box.left; x < box.left + box.width; x++) {
        const k = indices[row + x];
        if (prefix < 0) {
          prefix = k;
          continue;
        }
        const key = (prefix << minCodeSize) | k;
        if (children[key] !== 0) {
          prefix = children[key];
          continue;
        }
        put(prefix);
        if (next === 4096) {
          put(clear);
          children.fill(0);
          codeSize = minCodeSize + 1;
          next = end + 1;
        } else {
          // The decoder widens its codes one code later than it adds them.
          if (next >= (1 << codeSize)) codeSize++;
          children[key] = next++;
        }
        prefix = k;
      }
    }
    put(prefix);
    put(end);
    if (bitCount > 0) bytes.push(bits & 0xFF);
    return Uint8Array.from(bytes);
  }

  function addGifFrame(gif, canvas) {
    if (gif.frames.length >= GIF_MOST_FRAMES) return;
    const indices = canvasIndices(gif, canvas);
    const box = changedBox(gif.last, indices);
    const minCodeSize = Math.max(2, Math.ceil(Math.log2(gif.palette.length)));
    gif.frames.push({box, minCodeSize, data: lzw(indices, box, minCodeSize)});
    gif.last = indices;
  }

  // The whole file: screen, colour table, loop block, frames, trailer.
  function gifFile(gif) {
    const out = [];
    const byte = (...values) => { for (const v of values) out.push(v & 0xFF); };
    const word = (value) => byte(value, value >> 8);
    let tableBits = 2;
    while ((1 << tableBits) < gif.palette.length) tableBits++;
    for (const c of 'GIF89a') byte(c.charCodeAt(0));
    word(PICTURE_WIDTH);
    word(PICTURE_HEIGHT);
    byte(0x80 | ((tableBits - 1) << 4) | (tableBits - 1), 0, 0);
    for (let i = 0; i < (1 << tableBits); i++) {
      const rgba = gif.palette[i] || 0;
      byte(rgba, rgba >> 8, rgba >> 16);   // the canvas's bytes: red first
    }
    byte(0x21, 0xFF, 11);
    for (const c of 'NETSCAPE2.0') byte(c.charCodeAt(0));
    byte(3, 1, 0, 0, 0);
    for (const frame of gif.frames) {
      byte(0x21, 0xF9, 4, 1 << 2);        // drawn over, never disposed of
      word(GIF_DELAY);
      byte(0, 0);
      byte(0x2C);
      word(frame.box.left);
      word(frame.box.top);
      word(frame.box.width);
      word(frame.box.height);
      byte(0, frame.minCodeSize);
      for (let i = 0; i < frame.data.length; i += 255) {
        const block = frame.data.subarray(i, i + 255);
        byte(block.length);
        for (const b of block) out.push(b);
      }
      byte(0);
    }
    byte(0x3B);
    return new Uint8Array(out);
  }

  let gif = newGif();

  function downloadGif() {
    if (gif.frames.length === 0) return;
    const last = page.last;
    const base = last && last.program === 'moxelfx'
      ? last.model.path.replace(/^\.\//, '').replace(/\.[^.]*$/, '') : 'dithdemo';
    const link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob([gifFile(gif)], {type: 'image/gif'}));
    link.download = (base || 'moxelfx') + '.gif';
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 60000);
  }

  // --- messages and status -------------------------------------------------

  function addMessage(text, kind) {
    const line = document.createElement('span');
    line.textContent = text + '\n';
    if (kind) line.className = kind;
    $('messages').appendChild(line);
    $('messages').scrollTop = $('messages').scrollHeight;
  }

  function setStatus(text, state) {
    page.state = state;
    const status = $('status');
    status.textContent = text;
    status.dataset.state = state;
    $('again').hidden = !(state === 'ended' || state === 'failed');
  }

  function describeExit(program, status, subject) {
    if (program === 'dithdemo') {
      return status === 0 ? 'The demo has ended (exit status 0).'
                          : 'The demo ended with exit status ' + status + '.';
    }
    if (status === 0) return 'moxelfx ended with exit status 0' + (subject ? ' (' + subject + ').' : '.');
    return 'moxelfx stopped on ' + subject + ' with exit status ' + status +
           ': see its messages below.';
  }

  // --- runs -----------------------------------------------------------------

  function finished(run, program, status, subject) {
    if (run !== page.run || page.state === 'ended' || page.state === 'failed') return;
    page.status = status;
    $('status').dataset.exitStatus = String(status);
    setStatus(describeExit(program, status, subject), 'ended');
  }

  function failed(run, what) {
    if (run !== page.run) return;
    addMessage(String(what), 'error');
    setStatus('The program could not run: ' + what, 'failed');
  }

  // A name for the model file in the program's file system: the file's own
  // name where that is safe as the viewer's first argument.
  function modelName(name) {
    let base = String(name || '').split(/[\\/]/).pop();
    if (base === '' || base === '.' || base === '..') base = 'model.rok';
    return base.startsWith('-') ? './' + base : base;
  }

  function splitOptions(text) {
    return text.split(/\s+/).filter((word) => word !== '');
  }

  let current = null;   // the module object of the current run

  // program: 'moxelfx' or 'dithdemo'; model (the viewer's): {path in the
  // program's file system, label to show, data as a Uint8Array, or null
  // when the file could not be read}; options: the viewer's, as words.
  function start(program, model, options) {
    // A program still waiting for a key ends before the next one starts.
    if (current && typeof current.endProgram === 'function') current.endProgram();
    const run = ++page.run;
    page.program = program;
    page.presents = 0;
    page.status = null;
    page.gifFrames = 0;
    gif = newGif();
    $('gif').disabled = true;
    page.last = {program, model, options};
    const canvas = freshCanvas();
    $('messages').textContent = '';
    delete $('status').dataset.exitStatus;
    const subject = model ? model.label : '';
    setStatus(program === 'dithdemo' ? 'Starting the demo...' : 'Starting moxelfx on ' + subject + '...',
              'starting');

    const factory = program === 'dithdemo' ? window.createDithdemo : window.createMoxelfx;
    if (typeof factory !== 'function') {
      failed(run, 'the program files (' + program + '.js, ' + program + '.wasm) did not load; ' +
             'serve this folder over http (make web-serve)');
      return;
    }
    const args = HOST_ARGS.slice();
    if (program === 'moxelfx') args.push(model.path, ...options);
    const module = {
      canvas,
      arguments: args,
      print: (text) => { if (run === page.run) addMessage(text); },
      printErr: (text) => { if (run === page.run) addMessage(text, 'host'); },
      onPresent: () => {
        if (run !== page.run) return;
        addGifFrame(gif, canvas);
        page.gifFrames = gif.frames.length;
        $('gif').disabled = false;
        page.presents++;
        if (page.state === 'starting') {
          setStatus(program === 'dithdemo'
            ? 'The demo is running: press any key on the picture for the next stage.'
            : 'Viewing ' + subject + ': the picture takes the keys listed below.', 'running');
        }
      },
      onExit: (status) => finished(run, program, status, subject),
      onAbort: (what) => failed(run, what),
      preRun: [(instance) => {
        if (model && model.data) instance.FS.writeFile(model.path, model.data);
      }],
    };
    current = module;
    factory(module).catch((error) => failed(run, error));
    canvas.focus();
  }

  function startViewer(model) {
    start('moxelfx', model, splitOptions($('options').value));
  }

  // A file from the file picker or a drop. One that cannot be read is not
  // written at all, and the viewer says that it cannot open it.
  function viewFile(file) {
    const model = {path: modelName(file.name), label: file.name, data: null};
    file.arrayBuffer().then(
      (buffer) => { model.data = new Uint8Array(buffer); startViewer(model); },
      () => startViewer(model));
  }

  function viewExample(name) {
    const model = {path: modelName(name), label: name, data: null};
    fetch('examples/' + encodeURIComponent(name)).then(
      (response) => response.ok ? response.arrayBuffer() : Promise.reject(new Error(response.status)))
      .then((buffer) => { model.data = new Uint8Array(buffer); })
      .catch(() => {})
      .then(() => startViewer(model));
  }

  function startAgain() {
    const last = page.last;
    if (!last) return;
    if (last.program === 'dithdemo') start('dithdemo', null, []);
    else start('moxelfx', last.model, splitOptions($('options').value));
  }

  // --- the controls ---------------------------------------------------------

  function listExamples() {
    fetch('examples/index.json').then((response) => response.json()).then((names) => {
      const select = $('example');
      for (const name of names) {
        const option = document.createElement('option');
        option.value = option.textContent = name;
        select.appendChild(option);
      }
      const torus = names.indexOf('torus.rok');
      if (torus >= 0) select.selectedIndex = torus;
    }).catch(() => addMessage('The list of example models did not load.', 'host'));
  }

  function acceptDrops() {
    const frame = $('frame');
    document.addEventListener('dragover', (event) => {
      event.preventDefault();
      frame.classList.add('dropping');
    });
    document.addEventListener('dragleave', (event) => {
      if (event.relatedTarget === null) frame.classList.remove('dropping');
    });
    document.addEventListener('drop', (event) => {
      event.preventDefault();
      frame.classList.remove('dropping');
      const files = event.dataTransfer && event.dataTransfer.files;
      if (files && files.length > 0) viewFile(files[0]);
    });
  }

  // A program that ended with an uncaught exit leaves the rejected wake-up
  // of its last key wait behind; that is the end of the run, not an error.
  window.addEventListener('unhandledrejection', (event) => {
    if (event.reason && event.reason.name === 'ExitStatus') event.preventDefault();
  });

  $('view-example').addEventListener('click', () => viewExample($('example').value));
  $('file').addEventListener('change', (event) => {
    const file = event.target.files[0];
    event.target.value = '';
    if (file) viewFile(file);
  });
  // Enter in the options field shows the last model again with them, or
  // the chosen example when no model was shown yet.
  $('options').addEventListener('keydown', (event) => {
    if (event.key !== 'Enter') return;
    if (page.last && page.last.program === 'moxelfx') startAgain();
    else viewExample($('example').value);
  });
  $('run-demo').addEventListener('click', () => start('dithdemo', null, []));
  $('again').addEventListener('click', startAgain);
  $('gif').addEventListener('click', downloadGif);
  window.addEventListener('resize', () => fitCanvas($('canvas')));
  fitCanvas($('canvas'));
  listExamples();
  acceptDrops();
})();
