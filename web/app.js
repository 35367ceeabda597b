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

  // --- the mouse, as key words -------------------------------------------

  // Dragging across the picture types Left or Right for each step of
  // POINTER_STEP picture pixels, up or down Up or Down; with Shift held,
  // PgUp for a step left or up and PgDn right or down. The wheel types
  // Insert for each notch away from the user and Delete towards. The keys
  // go to the canvas as keydown events, so the program takes them as if
  // they were typed, as the window does.
  const POINTER_STEP = 32;
  const WHEEL_PIXELS = 100;   // a notch, for wheels that count pixels
  const WHEEL_LINES = 3;      // a notch, for wheels that count lines
  const KEYS = {
    left: 'ArrowLeft', right: 'ArrowRight', up: 'ArrowUp', down: 'ArrowDown',
    pageUp: 'PageUp', pageDown: 'PageDown', insert: 'Insert', delete: 'Delete',
  };

  function typeKey(canvas, key) {
    canvas.dispatchEvent(new KeyboardEvent('keydown', {key, code: key, bubbles: true, cancelable: true}));
  }

  // Where the pointer is, in the 640 x 480 pixels of the picture.
  function picturePoint(canvas, event) {
    const box = canvas.getBoundingClientRect();
    return {
      x: (event.clientX - box.left) * PICTURE_WIDTH / Math.max(1, box.width),
      y: (event.clientY - box.top) * PICTURE_HEIGHT / Math.max(1, box.height),
    };
  }

  // Every whole step from anchor[axis] towards to, moving the anchor along.
  function steps(canvas, anchor, axis, to, less, more) {
    while (Math.abs(to - anchor[axis]) >= POINTER_STEP) {
      const forward = to > anchor[axis];
      typeKey(canvas, forward ? more : less);
      anchor[axis] += forward ? POINTER_STEP : -POINTER_STEP;
    }
  }

  function listenToMouse(canvas) {
    let anchor = null;   // where the next step of a drag is measured from
    canvas.addEventListener('pointerdown', (event) => {
      canvas.focus();
      anchor = picturePoint(canvas, event);
      canvas.setPointerCapture(event.pointerId);
      event.preventDefault();
    });
    const release = () => { anchor = null; };
    canvas.addEventListener('pointerup', release);
    canvas.addEventListener('pointercancel', release);
    canvas.addEventListener('pointermove', (event) => {
      if (!anchor) return;
      const at = picturePoint(canvas, event);
      if (event.shiftKey) {
        steps(canvas, anchor, 'x', at.x, KEYS.pageUp, KEYS.pageDown);
        steps(canvas, anchor, 'y', at.y, KEYS.pageUp, KEYS.pageDown);
      } else {
        steps(canvas, anchor, 'x', at.x, KEYS.left, KEYS.right);
        steps(canvas, anchor, 'y', at.y, KEYS.up, KEYS.down);
      }
    });
    let wheel = 0;   // notches turned, in parts of a notch
    canvas.addEventListener('wheel', (event) => {
      event.preventDefault();
      if (event.deltaMode === WheelEvent.DOM_DELTA_PIXEL) wheel += event.deltaY / WHEEL_PIXELS;
      else if (event.deltaMode === WheelEvent.DOM_DELTA_LINE) wheel += event.deltaY / WHEEL_LINES;
      else wheel += Math.sign(event.deltaY);
      for (; wheel <= -1; wheel += 1) typeKey(canvas, KEYS.insert);
      for (; wheel >= 1; wheel -= 1) typeKey(canvas, KEYS.delete);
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
  window.addEventListener('resize', () => fitCanvas($('canvas')));
  fitCanvas($('canvas'));
  listExamples();
  acceptDrops();
})();
