// A mesh to a ROK file, with everything done on the mesh's bytes in the
// contained child: reading, joining points, simplifying and making the ROK
// text, which comes back through the pipe with the counts to report. The
// converter itself only writes the text and says what was done. Progress
// and warnings from the child come as notes: 'P' and the progress line, 'W'
// and a warning.
#include <cstdio>
#include <string>

#include "convert/convert.h"
#include "convert/mesh.h"
#include "convert/output.h"
#include "convert/report.h"
#include "host/utf8.h"

namespace {

// The work of the child on the mesh it read.
std::string convert_in_child(mesh_data* mesh, const char* input, const convert_options& options) {
    rok_conversion conversion;
    std::string error;
    const bool converted = mesh_rok_conversion(std::move(*mesh), input, options, &conversion, &error);
    return rok_conversion_to_wire(converted, conversion, error);
}

}  // namespace

int mesh_to_rok(const char* input, const char* output, const convert_options& options) {
    std::string wire, error;
    const std::string reading = "reading " + host_shown_name(input);
    std::string stage;  // the child's latest progress line
    convert_progress(reading);
    const mesh_child_watch watch = {
        [&](double seconds) {
            convert_progress(stage.empty() ? reading + " (" + std::to_string(static_cast<int>(seconds)) + " s)"
                                           : stage);
        },
        [&](const std::string& note) {
            if (note.empty()) return;
            if (note[0] == 'P') {
                stage = note.substr(1);
                convert_progress(stage);
            } else if (note[0] == 'W') {
                convert_warning(note.substr(1));
            }
        }};
    const mesh_import_settings settings = {options.simplify, options.memory_mib};
    if (!mesh_import(
            input, [&](mesh_data* mesh) { return convert_in_child(mesh, input, options); }, &wire, &error, watch,
            settings)) {
        convert_warning("cannot read " + host_shown_name(input) + ": " + error);
        return CONVERT_FAILED;
    }
    rok_conversion conversion;
    bool refused = false;
    if (!rok_conversion_from_wire(wire, &conversion, &refused, &error)) {
        convert_warning("cannot read " + host_shown_name(input) +
                        ": the mesh library gave a result that does not hold together");
        return CONVERT_FAILED;
    }
    const std::string name =
        options.output_fd >= 0 ? "descriptor " + std::to_string(options.output_fd) : host_shown_name(output);
    const bool written =
        !refused && (options.output_fd >= 0 ? write_to_descriptor(options.output_fd, conversion.text, name, &error)
                                            : write_whole_files({{output, conversion.text}}, &error));
    if (!written) {
        convert_warning(error);
        return CONVERT_FAILED;
    }
    convert_report(conversion, name);
    return 0;
}
