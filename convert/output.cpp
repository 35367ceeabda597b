// Whole-file output, through the host's file helpers.
#include "convert/output.h"

#include "files/whole_files.h"

bool write_whole_files(const std::vector<output_file>& files, std::string* error) {
    std::vector<whole_file_output> outputs;
    for (const output_file& f : files) outputs.push_back({f.path, f.bytes});
    return whole_files_replace(outputs, error);
}
