// Model files that try to break the viewer, made in code, each with the way
// the viewer must end on it: the loader's message and exit status, or a model
// that loads and is drawn (status 0 once the key script is used up). The
// tests run them through the program and in process; the fuzz seed writer
// puts them into the fuzzers' corpus.
#pragma once
#include <string>
#include <vector>

#include "tests/support/rok_text.h"

struct hostile_file {
    std::string name;  // usable as a file name
    std::string bytes;
    bool exact;  // status and out are known; otherwise any allowed end
    int status;
    std::string out;  // standard output after the banner, in UTF-8
};

// The loader's messages and the output of a model that loads.
namespace rok_says {
extern const char* const check_start;   // "\nData Check Start\n"
extern const char* const header_found;  // "ROK Header Find\n"
extern const char* const no_points;     // the vertices' out-of-memory line
extern const char* const too_many_points;
extern const char* const too_many_lines;
extern const char* const too_many_faces;
std::string loaded(int points, int line_records, int face_records);
std::string points_ok(int points);                   // "POINT data ok :N-1\n"
std::string lines_ok(int points, int line_records);  // points_ok + "LINE  data ok :..."
}  // namespace rok_says

// True when a run that printed out (after the banner) and ended with status
// is one of the ends a model file may lead to: a loaded model (0) or one of
// the loader's fatal messages as the last line (255).
bool hostile_end_allowed(int status, const std::string& out);

// A model with three points, five lines (two of them closing a quadrilateral
// with a fourth point) and a triangle and a quadrilateral face.
rok_test_model hostile_base_model();

// One file for each way the loader can refuse a file, and for the palette
// faults that still load.
std::vector<hostile_file> hostile_failure_classes();
// Huge, tiny, infinite and not-a-number coordinates; numbers that wrap.
std::vector<hostile_file> hostile_number_files();
// Point, line and palette numbers of 0, -1, 65535 and just past the ends.
std::vector<hostile_file> hostile_index_files();
// Lines far longer than the line buffer, in every place.
std::vector<hostile_file> hostile_long_line_files();
// Sections of exactly 10240 records, and of 10240 followed by one more.
std::vector<hostile_file> hostile_limit_files();
// Bytes from a fixed pseudo-random sequence, alone and inside a model.
std::vector<hostile_file> hostile_noise_files();

// The model's file cut after every step-th byte (and at its end), each with
// the end the section it stops in leads to.
std::vector<hostile_file> hostile_cuts(const rok_test_model& model, size_t step);
// Blocks of a 0 byte and 127 bytes that belong to no line: at the start of
// every line (the model still loads exactly), inside lines every step-th
// byte (any allowed end), and cut short at the end of the file.
std::vector<hostile_file> hostile_zero_blocks(const rok_test_model& model, size_t step);
