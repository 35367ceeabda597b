// Face preparation: the corner references of every face, derived once from
// the lines the face names, and the first drawing order. Each corner is an
// index into the vertices (one more than the vertex's index, 0 for none),
// so the in-place transform moves the corners with the vertices.
#include "model/store.h"
#include "render/render.h"

void prepare_faces() { prepare_face_records(); }
