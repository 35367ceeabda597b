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
  // A mesh is converted for the viewer's mesh view and shown in it.
  const MESH_VIEW = {convert: ['--mesh-view'], view: ['--mesh-view']};
  const meshes = window.moxelMeshes;

  // What the page shows of the current run; window.moxelPage for tests.
  const page = {
    run: 0,            // number of the current run
    program: null,     // 'moxelfx' or 'dithdemo'
    state: 'idle',     // idle, starting, running, ended, failed
    presents: 0,       // pictures shown in this run
    status: null,      // exit status once ended
    last: null,        // what the last run was started with
    gifFrames: 0,      // frames of this run's GIF
    firstPicture: null, // ms from the page's start to its first picture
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

  const {newGif, addGifFrame, gifFile} = window.moxelGif;
  let gif = newGif();

  function save(bytes, name, type) {
    const link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob([bytes], {type}));
    link.download = name;
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 60000);
  }

  // The shown model's name without its ending, for the files to save.
  function baseName() {
    const last = page.last;
    if (!last || last.program !== 'moxelfx') return 'dithdemo';
    return last.model.label.split(/[\\/]/).pop().replace(/^\.\//, '').replace(/\.[^.]*$/, '') || 'moxelfx';
  }

  function downloadGif() {
    if (gif.frames.length === 0) return;
    save(gifFile(gif), baseName() + '.gif', 'image/gif');
  }

  // The mesh shown, converted as rokconv converts it by default (for the
  // original view), once.
  function downloadRok() {
    const last = page.last;
    if (!last || !last.model || !last.model.mesh) return;
    const name = baseName() + '.rok';
    $('rok').disabled = true;
    last.model.mesh.convert(upOptions(), showProgress).then((answer) => {
      $('rok').disabled = false;
      if (answer.status === 0 && answer.rok) save(answer.rok, name, 'application/octet-stream');
      else for (const m of answer.messages) addMessage(m.text, m.kind || 'host');
    });
  }

  // --- messages and status -------------------------------------------------

  function addMessage(text, kind) {
    const line = document.createElement('span');
    line.textContent = text + '\n';
    if (kind) line.className = kind;
    $('messages').appendChild(line);
    $('messages').scrollTop = $('messages').scrollHeight;
  }

  // The progress line of a conversion that takes a while; null hides it.
  function showProgress(text) {
    const line = $('progress');
    line.hidden = text === null;
    line.textContent = text || '';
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
  // A model converted from a mesh has mesh (its meshSource) and notes (the
  // converter's messages).
  function endCurrent() {
    // A program still waiting for a key ends before the next one starts.
    if (current && typeof current.endProgram === 'function') current.endProgram();
    current = null;
  }

  function start(program, model, options) {
    endCurrent();
    showProgress(null);
    const run = ++page.run;
    page.program = program;
    page.presents = 0;
    page.status = null;
    page.gifFrames = 0;
    gif = newGif();
    $('gif').disabled = true;
    $('rok').disabled = !(model && model.mesh);
    page.last = {program, model, options};
    const canvas = freshCanvas();
    $('messages').textContent = '';
    for (const note of (model && model.notes) || []) addMessage(note.text, note.kind);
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
        // The thumbnails once the first picture is there and the page is
        // idle, so that they take nothing from it.
        if (page.firstPicture === null) {
          page.firstPicture = performance.now();
          if (window.requestIdleCallback) window.requestIdleCallback(drawThumbnails, {timeout: 1000});
          else setTimeout(drawThumbnails, 0);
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

  // The options field's --up=AXIS, which the converter takes for a mesh.
  const isUp = (word) => word.startsWith('--up=');
  const upOptions = () => splitOptions($('options').value).filter(isUp);

  // A mesh: converted in the converter's worker, then shown by the viewer;
  // a mesh that cannot be converted shows the converter's reason.
  function viewMesh(source) {
    endCurrent();
    showProgress(null);
    const ticket = ++page.run;
    page.program = 'moxelfx';
    page.presents = 0;
    page.status = null;
    page.last = {program: 'moxelfx', model: {label: source.label, mesh: source}, options: []};
    $('messages').textContent = '';
    delete $('status').dataset.exitStatus;
    setStatus('Opening ' + source.label + '...', 'converting');
    const options = splitOptions($('options').value);
    source.convert([...MESH_VIEW.convert, ...options.filter(isUp)], (line) => {
      if (ticket === page.run) showProgress(line);
    }).then((answer) => {
      if (ticket !== page.run) return;
      if (answer.status !== 0 || !answer.rok) {
        for (const m of answer.messages) addMessage(m.text, m.kind || 'host');
        page.status = answer.status;
        $('status').dataset.exitStatus = String(answer.status);
        setStatus(source.label + ' could not be converted: see the converter\'s reason below.', 'failed');
        return;
      }
      const model = {path: modelName(source.main.replace(/\.[^.]*$/, '') + '.rok'), label: source.label,
                     data: answer.rok, mesh: source, notes: answer.messages};
      start('moxelfx', model, [...MESH_VIEW.view, ...options.filter((w) => !isUp(w))]);
    });
  }

  // Files from the file picker or a drop: a ROK file goes to the viewer as
  // it is; anything else to the converter, with the files given with it
  // (an OBJ file's MTL file). A ROK file that cannot be read is not written
  // at all, and the viewer says that it cannot open it.
  function viewFiles(list) {
    const files = Array.from(list);
    const main = meshes.mainFile(files);
    if (meshes.isRok(main.name)) {
      const model = {path: modelName(main.name), label: main.name, data: null};
      main.arrayBuffer().then(
        (buffer) => { model.data = new Uint8Array(buffer); startViewer(model); },
        () => startViewer(model));
      return;
    }
    const reads = files.map((file) => file.arrayBuffer().then((buffer) => new Uint8Array(buffer), () => null));
    Promise.all(reads).then((datas) => {
      const named = [];
      files.forEach((file, k) => {
        if (datas[k] !== null) named.push({name: meshes.fileName(file.name), data: datas[k]});
      });
      const source = meshes.meshSource(named, meshes.fileName(main.name));
      source.label = main.name;
      viewMesh(source);
    });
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
    else if (last.model.mesh) viewMesh(last.model.mesh);
    else start('moxelfx', last.model, splitOptions($('options').value));
  }

  // --- the examples as thumbnails ------------------------------------------

  // Each example's first picture, drawn by the viewer on a canvas of its
  // own and shown small; a click views it. Drawn one after the other, once
  // the page's first picture is there.
  const THUMB_WIDTH = 160, THUMB_HEIGHT = 120;
  let exampleNames = [];
  let thumbnailsDrawn = false;

  function drawThumbnail(name, small) {
    return fetch('examples/' + encodeURIComponent(name))
      .then((response) => response.ok ? response.arrayBuffer() : Promise.reject(new Error(response.status)))
      .then((buffer) => new Promise((resolve) => {
        const canvas = document.createElement('canvas');
        canvas.width = PICTURE_WIDTH;
        canvas.height = PICTURE_HEIGHT;
        const module = {
          canvas,
          arguments: [...HOST_ARGS, modelName(name)],
          print: () => {},
          printErr: () => {},
          onPresent: () => {
            small.getContext('2d').drawImage(canvas, 0, 0, THUMB_WIDTH, THUMB_HEIGHT);
            small.dataset.drawn = 'yes';
            if (module.endProgram) module.endProgram();
            resolve();
          },
          onExit: resolve,
          onAbort: resolve,
          preRun: [(instance) => instance.FS.writeFile(modelName(name), new Uint8Array(buffer))],
        };
        window.createMoxelfx(module).catch(resolve);
      }))
      .catch(() => {});
  }

  function drawThumbnails() {
    if (thumbnailsDrawn || typeof window.createMoxelfx !== 'function') return;
    thumbnailsDrawn = true;
    const row = $('thumbs');
    let chain = Promise.resolve();
    for (const name of exampleNames) {
      const button = document.createElement('button');
      button.type = 'button';
      button.className = 'thumb';
      button.title = 'View ' + name;
      const small = document.createElement('canvas');
      small.width = THUMB_WIDTH;
      small.height = THUMB_HEIGHT;
      const caption = document.createElement('span');
      caption.textContent = name.replace(/\.rok$/i, '');
      button.append(small, caption);
      button.addEventListener('click', () => {
        $('example').value = name;
        viewExample(name);
      });
      row.appendChild(button);
      chain = chain.then(() => drawThumbnail(name, small));
    }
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
      exampleNames = names;
      // The first example at once, unless something else was opened.
      if (page.run === 0 && names.length > 0) viewExample(select.value);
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
      if (files && files.length > 0) viewFiles(files);
    });
  }

  // A program that ended with an uncaught exit leaves the rejected wake-up
  // of its last key wait behind; that is the end of the run, not an error.
  window.addEventListener('unhandledrejection', (event) => {
    if (event.reason && event.reason.name === 'ExitStatus') event.preventDefault();
  });

  $('view-example').addEventListener('click', () => viewExample($('example').value));
  $('file').addEventListener('change', (event) => {
    const files = Array.from(event.target.files);
    event.target.value = '';
    if (files.length > 0) viewFiles(files);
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
  $('rok').addEventListener('click', downloadRok);
  window.addEventListener('resize', () => fitCanvas($('canvas')));
  fitCanvas($('canvas'));
  listExamples();
  acceptDrops();
})();
