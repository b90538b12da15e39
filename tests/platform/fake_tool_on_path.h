#pragma once

#include <map>
#include <string>
#include <vector>

#include "support/plain_fake_program.h"

// A copy of the fake program under a name of its own in a temporary folder
// that is put first on PATH for the object's life, so the program search
// finds it by that name.
class FakeToolOnPath {
public:
    FakeToolOnPath(const std::string& name, const std::vector<std::string>& behaviour);
    ~FakeToolOnPath();
    FakeToolOnPath(const FakeToolOnPath&) = delete;
    FakeToolOnPath& operator=(const FakeToolOnPath&) = delete;

    // The arguments of each recorded start.
    std::vector<std::vector<std::string>> recorded_arguments() const;

private:
    plain_fake::TempFolder folder_;
    std::filesystem::path program_;
    std::string saved_path_;
};

// The line end the fake writes: its standard streams are in text mode.
std::string fake_line_end();
