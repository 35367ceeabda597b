// The simplifiers of simplify_library.h from the meshoptimizer library
// linked into the program.
#include <meshoptimizer.h>

#include "convert/simplify_library.h"

// Both functions let the library write into a buffer as long as the input list, then cut it to the
// count returned; the error it reports is dropped.
std::vector<unsigned> simplify_shape_keeping(const std::vector<unsigned>& indices, const std::vector<float>& positions,
                                             size_t target_indices, float target_error) {
    std::vector<unsigned> out(indices.size());
    float error = 0;
    // Positions are packed floats: nine of them go in as 3 points.
    const size_t n = meshopt_simplify(out.data(), indices.data(), indices.size(), positions.data(),
                                      positions.size() / 3, 3 * sizeof(float), target_indices, target_error, 0, &error);
    out.resize(n);
    return out;
}

std::vector<unsigned> simplify_grid(const std::vector<unsigned>& indices, const std::vector<float>& positions,
                                    size_t target_indices) {
    std::vector<unsigned> out(indices.size());
    float error = 0;
    // The limit of 1.0, relative to the mesh's extent, leaves the index count to decide.
    const size_t n = meshopt_simplifySloppy(out.data(), indices.data(), indices.size(), positions.data(),
                                            positions.size() / 3, 3 * sizeof(float), target_indices, 1.0f, &error);
    // A coarse grid can collapse every triangle, giving an empty list.
    out.resize(n);
    return out;
}
