// Meshes on the page: which files are meshes, and their conversion to ROK
// models by the converter in its worker (convert_worker.js), which the page
// starts only when the first mesh is opened. A conversion that takes longer
// than half a second shows a progress line with the converter's latest
// stage; the conversions of the current mesh are kept, so that "Download
// as ROK" converts only once.
'use strict';

window.moxelMeshes = (function () {
  const PROGRESS_AFTER_MS = 500;

  // The endings the converter takes, as the file picker lists them.
  const endings = (document.getElementById('file').getAttribute('accept') || '')
    .split(',').map((e) => e.trim().toLowerCase()).filter((e) => e !== '' && e !== '.rok');

  const lowerName = (name) => String(name || '').toLowerCase();
  const isRok = (name) => lowerName(name).endsWith('.rok');
  const isMesh = (name) => {
    const lower = lowerName(name);
    return !isRok(lower) && endings.some((e) => lower.length > e.length && lower.endsWith(e));
  };
  // The files that come with a mesh and are never one themselves.
  const COMPANIONS = ['.mtl', '.bin', '.png', '.jpg', '.jpeg', '.bmp', '.tga', '.dds', '.ktx', '.ktx2', '.webp'];
  const isCompanion = (name) => COMPANIONS.some((e) => lowerName(name).endsWith(e));

  // The file to open of those given together: a ROK file or a mesh before
  // the files a mesh names (an OBJ file's MTL file), else the first.
  function mainFile(files) {
    return files.find((f) => isRok(f.name)) || files.find((f) => isMesh(f.name) && !isCompanion(f.name)) ||
           files.find((f) => isMesh(f.name)) || files[0];
  }

  // A file's name as the converter's memory file system takes it: its base
  // name, never an option.
  function fileName(name) {
    let base = String(name || '').split(/[\\/]/).pop();
    if (base === '' || base === '.' || base === '..') base = 'mesh';
    return base.startsWith('-') ? '_' + base : base;
  }

  let worker = null;
  let nextJob = 1;
  const waiting = new Map();   // job id: {resolve, onProgress}

  function startWorker() {
    worker = new Worker('convert_worker.js');
    worker.onmessage = (event) => {
      const answer = event.data;
      const job = waiting.get(answer.id);
      if (!job) return;
      if (answer.progress !== undefined) {
        job.onProgress(answer.progress);
        return;
      }
      waiting.delete(answer.id);
      job.resolve(answer);
    };
    // A worker that could not start, or died, ends every job it had.
    worker.onerror = (event) => {
      event.preventDefault();
      const reason = event.message || 'the converter did not load';
      for (const [id, job] of waiting) {
        job.resolve({id, status: 1, rok: null, messages: [{text: 'rokconv: ' + reason, kind: 'error'}]});
      }
      waiting.clear();
      worker.terminate();
      worker = null;
    };
  }

  // Converts the mesh; files: [{name, data}] with the mesh's name main;
  // args: the converter's options. Resolves to {status, rok, messages}.
  // progress(text) is called with the progress line once the conversion
  // has taken half a second, and with null when it ends.
  function convert(files, main, args, progress) {
    if (!worker) startWorker();
    const id = nextJob++;
    const started = performance.now();
    let stage = 'reading ' + main;
    let shown = false;
    const show = () => {
      shown = true;
      const seconds = ((performance.now() - started) / 1000).toFixed(1);
      progress('Converting ' + main + ': ' + stage + ' (' + seconds + ' s)');
    };
    let timer = null;
    const first = setTimeout(() => {
      show();
      timer = setInterval(show, 250);
    }, PROGRESS_AFTER_MS);
    return new Promise((resolve) => {
      waiting.set(id, {
        resolve: (answer) => {
          clearTimeout(first);
          if (timer !== null) clearInterval(timer);
          if (shown) progress(null);
          resolve(answer);
        },
        onProgress: (text) => {
          stage = text;
          if (performance.now() - started >= PROGRESS_AFTER_MS) show();
        },
      });
      const output = main.replace(/\.[^.]*$/, '') + '.rok';
      worker.postMessage({id, files, main, output: output === main ? main + '.rok' : output, args});
    });
  }

  // The conversions of one mesh, each made once: by the converter's
  // options, joined.
  function meshSource(files, main) {
    const conversions = new Map();
    return {
      main,
      convert(args, progress) {
        const key = args.join(' ');
        if (!conversions.has(key)) conversions.set(key, convert(files, main, args, progress));
        return conversions.get(key);
      },
    };
  }

  return {endings, isRok, isMesh, mainFile, fileName, meshSource};
})();
