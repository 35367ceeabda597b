// The mesh view: the model in its true proportions, turned about its centre
// by a matrix of its own instead of in place, so that nothing drifts and a
// turn may be any fraction of a degree. The tall pixels are made up for in
// the projection, after the turn, so the model keeps its shape from every
// side. Every frame each face takes its shade from the way it faces a light
// at the viewer's upper left front, and the faces are sorted by depth and
// painted back to front with the same fills as the original view.
#pragma once
#include <cstdint>

// Takes the model store as loaded and prepared (its y halved for the tall
// pixels, as ROK files hold it): the first view is the one the angles give,
// turned about x, then y, then z as the original view turns, fitted so that
// the model fills nine tenths of the picture's width or height, whichever
// binds, and then zoom times that.
void mesh_view_begin(int16_t x_degrees, int16_t y_degrees, int16_t z_degrees, double zoom);

// Turns about the picture's own axes, in the senses of mat_rot_x, mat_rot_y
// and mat_rot_z.
void mesh_view_turn_x(double degrees);
void mesh_view_turn_y(double degrees);
void mesh_view_turn_z(double degrees);
// The zoom times factor, kept between a sixty-fourth and 64 times the fit.
void mesh_view_zoom_by(double factor);
// Back to the first view: its turn and its zoom.
void mesh_view_home();

// One frame into the current surface: the faces, or the lines with wire
// true (in the shade that stands out from the background, as the original
// view picks it).
void mesh_view_draw(bool wire, int16_t background_shade);

// Pixels across per model unit now, and the zoom over the fit.
double mesh_view_scale();
double mesh_view_zoom();

// The shade a face is filled with for facing, the cosine between its normal
// (turned toward the viewer) and the direction of the light, and its own
// brightness (1 white, 0 black).
int16_t mesh_view_shade(double facing, double brightness);

// Back to the empty state.
void mesh_view_reset();
