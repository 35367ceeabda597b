// The browser build has no threads: jobs have one part, on the caller.
#include "host/workers.h"

uint32_t workers_default_parts() { return 1; }

uint32_t workers_start(uint32_t) { return 1; }

uint32_t workers_running() { return 1; }

void workers_run(uint32_t parts, void (*job)(void* context, uint32_t part), void* context) {
    if (parts >= 1) job(context, 0);
}

bool workers_enlist(uint32_t, workers_place*) { return false; }

void workers_serve(const workers_place&) {}

void workers_leave() {}

void workers_last_job() {}
