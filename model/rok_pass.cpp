// What the two passes share: starting a pass, its printing and results, and
// the scan for a model's header. Reading stops after the first model whose
// face section closes: further models in the same file are not looked at.
#include "model/rok_pass.h"

#include <cstdio>

rok_pass pass_start(const uint8_t* data, size_t size, rok_print print, void* context) {
    // Zeroing leaves every capacity at 0, so the load pass stores no record until rok_load sets
    // the real sizes.
    rok_pass p = {};
    p.in = reader_open(data, size);
    p.section = rok_section::header;
    p.print = print;
    p.context = context;
    return p;
}

void pass_print(const rok_pass& p, const char* text) {
    if (p.print != nullptr) p.print(p.context, text);
}

void pass_print_count(const rok_pass& p, const char* label, int value) {
    // Holds a label of up to 27 bytes beside the longest int (11 characters), the newline and the
    // final 0; snprintf cuts longer text.
    char text[40];
    std::snprintf(text, sizeof text, "%s%d\n", label, value);
    pass_print(p, text);
}

static rok_result result_of(const rok_pass& p, int status, const char* message) {
    // The two zeros are the bad line and face counts, which finish_load fills in afterwards.
    return {status,     message,   p.section,   p.in.number,      0,           0,
            p.in.ended, p.reached, p.stop_line, p.expected_point, p.stop_ended};
}
rok_result pass_ok(const rok_pass& p) { return result_of(p, 0, nullptr); }
rok_result pass_failed(const rok_pass& p, const char* message) { return result_of(p, 255, message); }

const char* too_many_message(rok_section section) {
    if (section == rok_section::points) return "点情報が多すぎます！！(max:10240)\n";
    if (section == rok_section::lines) return "線情報が多すぎます！！(max:10240)\n";
    return "面情報が多すぎます！！(max:10240)\n";
}

bool scan_models(rok_pass& p, rok_step (*one_model)(rok_pass&)) {
    while (next_line(p.in)) {
        // A model that stopped in its points left its own section here. The scan resumes after the
        // last line that model consumed, not just after its header.
        p.section = rok_section::header;
        if (!line_is(p.in, "ROKU4")) continue;
        const rok_step s = one_model(p);
        if (s == rok_step::fail) {
            // Closing leaves the line number, the ended flag and p.section intact for the failure
            // result and its message.
            reader_close(p.in);
            return false;
        }
        if (s == rok_step::next) break;
    }
    reader_close(p.in);
    // Also reached when the file ends without a complete model.
    return true;
}

const char* rok_section_name(rok_section section) {
    switch (section) {
        case rok_section::header: return "header";
        case rok_section::points: return "points";
        case rok_section::lines: return "lines";
        case rok_section::faces: return "faces";
        case rok_section::palette: return "palette";
        case rok_section::store: return "store";
    }
    return "header";
}
