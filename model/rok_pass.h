// One pass over a ROK file, as the check pass (rok_check.cpp) and the load
// pass (rok_load.cpp) share it: its state, which each pass owns as a local
// and hands down to its steps, what it prints and gives back, and the scan
// for a model's header that both make.
#pragma once
#include <cstddef>
#include <cstdint>

#include "model/rok.h"
#include "model/rok_reader.h"

// Records the load pass may write: the sizes the store was allocated with.
struct store_capacity {
    uint16_t points, lines, faces;
};

struct rok_pass {
    rok_reader in;  // the file's lines
    rok_section section;
    rok_reach reached;  // check pass: how far towards a point section
    uint32_t stop_line;
    int16_t expected_point;
    bool stop_ended;
    rok_print print;
    void* context;
    store_capacity capacity;  // load pass
};

// A pass at the start of the file, in its header section.
rok_pass pass_start(const uint8_t* data, size_t size, rok_print print, void* context);

void pass_print(const rok_pass& p, const char* text);
void pass_print_count(const rok_pass& p, const char* label, int value);  // label and value on a line

// The pass's result as it stands; status 255 for a failure.
rok_result pass_ok(const rok_pass& p);
rok_result pass_failed(const rok_pass& p, const char* message);
// The message for too many records in the section.
const char* too_many_message(rok_section section);

// How a pass's reading of one model or section came out.
enum class rok_step { next, stop, fail };

// The scan both passes make: header lines until one model's sections are
// read (one_model gives rok_step::next) or the file ends. False after too
// many records in a section (p.section names it); the pass's reading is
// over either way.
bool scan_models(rok_pass& p, rok_step (*one_model)(rok_pass&));
