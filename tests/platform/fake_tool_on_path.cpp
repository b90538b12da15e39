#include "platform/fake_tool_on_path.h"

#include <fstream>
#include <random>

#include "platform/path_variable.h"
#include "platform/utf8_path.h"

namespace fs = std::filesystem;

namespace {

std::string unescape(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char next = text[++i];
        out += next == 'n' ? '\n' : next == 'r' ? '\r' : next;
    }
    return out;
}

bool windows_program() { return fs::path(FAKE_PROGRAM_PATH).extension() == ".exe"; }

}  // namespace

std::string fake_line_end() { return windows_program() ? "\r\n" : "\n"; }

FakeToolOnPath::FakeToolOnPath(const std::string& name, const std::map<std::string, std::string>& behaviour) {
    std::random_device random;
    folder_ =
        fs::temp_directory_path() / platform::path_from_utf8("quorvane 工具 " + std::to_string(random()));
    fs::create_directories(folder_);
    program_ = folder_ / platform::path_from_utf8(name + (windows_program() ? ".exe" : ""));
    fs::copy_file(FAKE_PROGRAM_PATH, program_);
    std::ofstream out(fs::path(program_.native() + fs::path(".behaviour").native()), std::ios::binary);
    for (const auto& [key, value] : behaviour) out << key << '=' << value << '\n';

    saved_path_ = path_variable();
    set_path_variable(platform::path_to_utf8(folder_) + path_list_separator() + saved_path_);
}

FakeToolOnPath::~FakeToolOnPath() {
    set_path_variable(saved_path_);
    std::error_code ec;
    fs::remove_all(folder_, ec);
}

std::vector<std::vector<std::string>> FakeToolOnPath::recorded_arguments() const {
    std::vector<std::vector<std::string>> runs;
    std::ifstream in(fs::path(program_.native() + fs::path(".record").native()), std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (line == "run")
            runs.emplace_back();
        else if (line.rfind("arg=", 0) == 0 && !runs.empty())
            runs.back().push_back(unescape(line.substr(4)));
    }
    return runs;
}
