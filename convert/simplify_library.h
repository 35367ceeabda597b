// The two simplifiers that simplify.cpp drives, from meshoptimizer: linked
// in natively (simplify_meshopt.cpp), and on the web page its WebAssembly
// build, which the page hands the converter, with the vertex clustering of
// cluster.h for the grid (simplify_page.cpp). Both take a triangle list
// (three indices a triangle into positions, three coordinates a point) and
// give one over the same points.
#pragma once
#include <cstddef>
#include <vector>

// The shape-keeping simplifier: about target_indices indices, fewer
// where the error (relative to the mesh's size) would pass target_error,
// and more where the shape allows no closer.
std::vector<unsigned> simplify_shape_keeping(const std::vector<unsigned>& indices, const std::vector<float>& positions,
                                             size_t target_indices, float target_error);

// The grid simplifier: about target_indices indices, the points of each
// cell of a grid joined, the shape kept only roughly.
std::vector<unsigned> simplify_grid(const std::vector<unsigned>& indices, const std::vector<float>& positions,
                                    size_t target_indices);
