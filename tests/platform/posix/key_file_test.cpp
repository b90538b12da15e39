/*
 * Checks the key file behind seal and unseal: it is created on the first seal, must be private to
 * the user, and decides what can be unsealed. The fixture redirects XDG_CONFIG_HOME to a new
 * folder, so each test starts without a key and the user's own is left alone.
 */
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/data_protection.h"

namespace fs = std::filesystem;

namespace {

// Points the user's configuration folder at a fresh temporary one for one test.
class KeyFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Copied into a string, since the setenv below may invalidate the pointer getenv returned.
        old_ = std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "";
        // A writable array, because mkdtemp replaces the X's in place.
        char pattern[] = "/tmp/quorvane-key-XXXXXX";
        home_ = mkdtemp(pattern);
        setenv("XDG_CONFIG_HOME", home_.c_str(), 1);
    }
    void TearDown() override {
        setenv("XDG_CONFIG_HOME", old_.c_str(), 1);
        fs::remove_all(home_);
    }
    fs::path key_file() const { return home_ / "quorvane" / "seal.key"; }

    std::string old_;
    fs::path home_;
};

TEST_F(KeyFileTest, FirstSealCreatesAKeyOnlyTheUserCanRead) {
    ASSERT_FALSE(fs::exists(key_file()));
    const auto sealed = platform::seal("pw");
    ASSERT_TRUE(sealed.ok) << sealed.error;
    struct stat info {};
    ASSERT_EQ(stat(key_file().c_str(), &info), 0);
    // The mask drops the file type bits and leaves the permissions.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(fs::file_size(key_file()), 32u);
    EXPECT_EQ(platform::unseal(sealed.sealed), "pw");
}

TEST_F(KeyFileTest, KeyReadableByOthersIsRefused) {
    const auto sealed = platform::seal("pw");
    ASSERT_TRUE(sealed.ok);
    // Turns 0600 into 0644. From then on both unsealing and sealing must refuse the key.
    fs::permissions(key_file(), fs::perms::group_read | fs::perms::others_read, fs::perm_options::add);
    EXPECT_FALSE(platform::unseal(sealed.sealed).has_value());
    const auto again = platform::seal("pw");
    EXPECT_FALSE(again.ok);
    EXPECT_FALSE(again.error.empty());
}

TEST_F(KeyFileTest, AnotherKeyCannotUnseal) {
    const auto sealed = platform::seal("pw");
    ASSERT_TRUE(sealed.ok);
    fs::remove(key_file());  // as if the file came from another account
    // With the file gone, this seal creates a different key, so the earlier sealed text no longer
    // opens.
    ASSERT_TRUE(platform::seal("other").ok);
    EXPECT_FALSE(platform::unseal(sealed.sealed).has_value());
}

}  // namespace
