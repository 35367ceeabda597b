// The groups of benchmarks, registered by main in the order the table shows.
#pragma once

void register_frame_benchmarks();       // shaded and wire frames of the largest model
void register_loader_benchmarks();      // check pass and load pass of the largest file
void register_clear_copy_benchmarks();  // gx_clear and gx_copy next to memset and memcpy
void register_shape_benchmarks();       // filled triangles and quadrilaterals, lines
void register_sort_benchmarks();        // the drawing order against the plain bubble sort
void register_record_benchmarks();      // one frame of an animated GIF recording

// Peak resident memory of a headless viewer run on the largest model, in
// KiB; 0 when it could not be measured.
long viewer_peak_rss_kib();
