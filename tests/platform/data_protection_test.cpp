/*
 * Checks that platform::unseal gives back what platform::seal took, and gives no value for altered
 * or foreign text. Sealed text is SEALED_PREFIX followed by base64, which the tampering test takes
 * apart and puts together again.
 */
#include "platform/data_protection.h"

#include "platform/base64.h"

#include <gtest/gtest.h>

namespace {

TEST(DataProtection, RoundTripsAsciiChineseAndEmpty) {
    for (const std::string text : {"hunter2", "管理员密码 with spaces", ""}) {
        const auto sealed = platform::seal(text);
        ASSERT_TRUE(sealed.ok) << sealed.error;
        EXPECT_TRUE(platform::looks_sealed(sealed.sealed));
        // An empty text would be found in any string, so a byte that base64 never contains is
        // searched for instead.
        EXPECT_EQ(sealed.sealed.find(text.empty() ? "\x01" : text), std::string::npos);
        EXPECT_EQ(platform::unseal(sealed.sealed), text);
    }
}

TEST(DataProtection, SealingTwiceGivesDifferentTexts) {
    EXPECT_NE(platform::seal("same").sealed, platform::seal("same").sealed);
}

TEST(DataProtection, AlteredOrForeignTextDoesNotUnseal) {
    const std::string sealed = platform::seal("secret").sealed;
    const auto blob = platform::base64_decode(sealed.substr(platform::SEALED_PREFIX.size()));
    ASSERT_TRUE(blob.has_value());
    // One altered byte in the encrypted text or its authenticator, which end
    // both forms (Wine's DPAPI does not check the blob's header fields).
    ASSERT_GE(blob->size(), 40u);
    // Flips the lowest bit of one byte per round; in a blob of 100 bytes these are bytes 60 to 99.
    for (std::size_t i = blob->size() - 40; i < blob->size(); ++i) {
        std::string altered = *blob;
        altered[i] = static_cast<char>(altered[i] ^ 0x01);
        EXPECT_FALSE(platform::unseal(std::string(platform::SEALED_PREFIX) + platform::base64_encode(altered)))
            << "byte " << i;
    }
    EXPECT_FALSE(platform::unseal("plain password").has_value());
    EXPECT_FALSE(platform::unseal(std::string(platform::SEALED_PREFIX) + "not base64!").has_value());
    // Valid base64 for three bytes, so the refusal has to come after decoding.
    EXPECT_FALSE(platform::unseal(std::string(platform::SEALED_PREFIX) + "AAAA").has_value());
}

}  // namespace
