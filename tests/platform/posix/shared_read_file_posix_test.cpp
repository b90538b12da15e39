#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/shared_read_file.h"

namespace {

namespace fs = std::filesystem;

// How steamcmd replaces its manifest. Windows refuses this rename while any
// handle is open on the target, however it shares; POSIX lets it pass.
TEST(SharedReadFilePosix, ANewFileRenamedOverAnOpenOneLeavesItReadingTheOld) {
    const fs::path root = fs::temp_directory_path() / ("shared-read-" + std::to_string(getpid()));
    fs::create_directories(root);
    std::ofstream(root / "appmanifest.acf", std::ios::binary) << "old manifest";
    std::ofstream(root / "appmanifest.acf.part", std::ios::binary) << "new manifest";

    platform::SharedReadFile file;
    ASSERT_FALSE(file.open((root / "appmanifest.acf").string()));
    fs::rename(root / "appmanifest.acf.part", root / "appmanifest.acf");
    std::string bytes(64, '\0');
    const auto n = file.read_at(0, bytes.data(), bytes.size());
    ASSERT_TRUE(n);
    EXPECT_EQ(bytes.substr(0, *n), "old manifest");
    std::ifstream in(root / "appmanifest.acf", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "new manifest");
    fs::remove_all(root);
}

}  // namespace
