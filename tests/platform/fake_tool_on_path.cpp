/*
 * Installs a fake program in a temporary folder and puts that folder first on PATH, so that a
 * search by name finds the fake before any real tool; the destructor puts the old PATH back.
 */
#include "platform/fake_tool_on_path.h"

#include "platform/path_variable.h"

// Goes by the fake's own file type and not by the system the tests run on.
std::string fake_line_end() { return plain_fake::built_fake().extension() == ".exe" ? "\r\n" : "\n"; }

FakeToolOnPath::FakeToolOnPath(const std::string& name, const std::vector<std::string>& behaviour)
    : program_(folder_ / plain_fake::program_file_name(name)) {
    plain_fake::install(program_, behaviour);
    saved_path_ = path_variable();
    set_path_variable(platform::path_to_utf8(folder_.path()) + path_list_separator() + saved_path_);
}

FakeToolOnPath::~FakeToolOnPath() { set_path_variable(saved_path_); }

std::vector<std::vector<std::string>> FakeToolOnPath::recorded_arguments() const {
    std::vector<std::vector<std::string>> arguments;
    for (const auto& run : plain_fake::runs(program_)) arguments.push_back(run.args);
    return arguments;
}
