// The parallel projection of a vertex onto the picture, inline for the
// per-face and per-line paths of the renderers.
#pragma once
#include "model/store.h"
#include "base/wrap.h"
#include "render/render.h"

// zoom is pixels per model unit. The scaled coordinate keeps the low 32 bits
// of the product, shifts arithmetically and wraps to 16 bits when the centre
// (320, 120) is added; z plays no part.
inline screen_point project_point(const vertex& v) {
    const int32_t scale = static_cast<int32_t>(frame_view.zoom);
    const int16_t sx = add16(low16(mul32(scale, v.x) >> 9), 320);
    const int16_t sy = add16(low16(mul32(scale, v.y) >> 9), 120);
    return screen_point{sx, sy};
}
