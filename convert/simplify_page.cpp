// The simplifiers of simplify_library.h on the web page. The shape-keeping
// one is meshoptimizer's WebAssembly build, which the page loads beside the
// converter and reaches through moxel_page_simplify (web/rokconv_page.js);
// its build has no grid simplifier, so the grid is the vertex clustering of
// cluster.h, each cell kept as one of its points.
#include <cstddef>

#include "convert/cluster.h"
#include "convert/simplify_library.h"

// Writes at most count indices to out; returns how many.
extern "C" size_t moxel_page_simplify(unsigned* out, const unsigned* indices, size_t count, const float* positions,
                                      size_t vertices, size_t target_indices, float target_error);

std::vector<unsigned> simplify_shape_keeping(const std::vector<unsigned>& indices, const std::vector<float>& positions,
                                             size_t target_indices, float target_error) {
    std::vector<unsigned> out(indices.size());
    const size_t n = moxel_page_simplify(out.data(), indices.data(), indices.size(), positions.data(),
                                         positions.size() / 3, target_indices, target_error);
    out.resize(n);
    return out;
}

std::vector<unsigned> simplify_grid(const std::vector<unsigned>& indices, const std::vector<float>& positions,
                                    size_t target_indices) {
    return cluster_keeping_points(positions, indices.data(), indices.size() / 3, target_indices / 3);
}
