// What the converter on the page calls in the page (convert/simplify_page.cpp,
// convert/report_page.cpp): meshoptimizer's shape-keeping simplifier, which
// the worker hands the module as Module.simplifier, and the progress lines,
// which go to Module.onProgress.
mergeInto(LibraryManager.library, {
  // The simplifier's wrapper takes the length of the positions for their
  // count of points, and so reads twice as many points again from its own
  // memory past the real ones, never named by a triangle but counted in the
  // mesh's box. A call on zeros before each one makes them points at the
  // origin, within the box of the points simplify.cpp gives (centred on
  // it), so that the result is the native library's.
  moxel_page_simplify: function (out, indices, count, positions, vertices, target, error) {
    const simplifier = Module['simplifier'];
    if (!simplifier) throw new Error('the simplifier did not load');
    const reach = Math.ceil((8 * count + 36 * vertices + 4) / 12) * 3;
    simplifier.simplify(new Uint32Array(3), new Float32Array(reach), 3, 3, 0);
    const list = HEAPU32.slice(indices >> 2, (indices >> 2) + count);
    const xyz = HEAPF32.slice(positions >> 2, (positions >> 2) + 3 * vertices);
    const kept = simplifier.simplify(list, xyz, 3, target, error)[0];
    HEAPU32.set(kept.subarray(0, count), out >> 2);
    return Math.min(kept.length, count);
  },
  moxel_page_progress: function (what) {
    if (Module['onProgress']) Module['onProgress'](UTF8ToString(what));
  },
});
