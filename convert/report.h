// The converter's messages on the error stream: warnings, and a progress
// line for conversions that take a while, shown only on a terminal.
#pragma once
#include <cstddef>
#include <string>

// "rokconv: " and the message, on the error stream.
void convert_warning(const std::string& message);

// A count with its thousands set apart by blanks: 345944 is "345 944".
std::string convert_count_text(size_t n);

// What a conversion of a mesh did, said once its model is written to
// output: the simplification and what was left out as warnings, then the
// model's counts on the output stream (conversion_report.cpp).
struct rok_conversion;
void convert_report(const rok_conversion& conversion, const std::string& output);

// Progress: convert_progress shows "rokconv: WHAT" on a terminal once the
// conversion has run half a second, replacing the line before;
// convert_progress_done clears it.
void convert_progress(const std::string& what);
void convert_progress_done();
