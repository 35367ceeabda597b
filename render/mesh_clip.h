// Shapes of the mesh view cut to a band round the picture before they are
// handed to the rasteriser, whose fills and lines take 16-bit corners and
// keep their edge arithmetic exact only within a few thousand pixels of the
// picture. A zoomed-in mesh can reach far beyond that.
#pragma once
#include <cstdint>

struct clip_point {
    double x, y;
};

// The band: this many pixels beyond every side of the 640 x 240 picture.
constexpr double CLIP_BAND = 1024.0;

// True when every point lies within the band.
bool clip_inside(const clip_point* points, int count);

// Fills the polygon (corners in order round it, at most 4) cut to the
// band, as a fan of triangles in one shade.
void clip_fill_polygon(const clip_point* corners, int count, int16_t shade);

// Draws the line cut to the band; nothing when it misses the band.
void clip_line(clip_point a, clip_point b, int16_t shade);

// Whole pixels for the rasteriser.
int16_t clip_pixel(double coordinate);
