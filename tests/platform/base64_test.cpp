/*
 * Checks the base64 encoder and decoder on fixed pairs, and that decoding malformed text gives no
 * value.
 */
#include "platform/base64.h"

#include <gtest/gtest.h>

TEST(Base64, KnownVectorsRoundTrip) {
    // The last pair passes its length, 3, because a plain literal would end at its leading zero
    // byte.
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},
        {"foo", "Zm9v"},  {"foobar", "Zm9vYmFy"}, {std::string("\0\xff\x10", 3), "AP8Q"},
    };
    for (const auto& [plain, encoded] : cases) {
        EXPECT_EQ(platform::base64_encode(plain), encoded);
        EXPECT_EQ(platform::base64_decode(encoded), plain);
    }
}

TEST(Base64, RejectsMalformedText) {
    for (const char* bad : {"Zg=", "Zg===", "Z===", "Zm9v!A==", "Zg==Zg==", "Zm 9v"})
        EXPECT_FALSE(platform::base64_decode(bad).has_value()) << bad;
}
