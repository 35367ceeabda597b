// Face preparation: the corner references of every face, derived once from
// the lines the face names, and the first drawing order. Corners point at the
// vertex records themselves, so the in-place transform moves them too.
#include "model/store.h"
#include "render/render.h"

// The load pass in pieces prepares the faces itself, while its threads are
// there; otherwise every face is prepared here.
void prepare_faces() {
    if (!take_faces_prepared()) prepare_face_records(0, face_count);
}
