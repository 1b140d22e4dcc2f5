// Base64 codec: RFC 4648 vectors both ways, tolerated forms and refused text.
#include <cstdint>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "osapi/osapi_heap.h"
#include "osapi/osapi_utility.h"

namespace {

// Checks the Base64 encoder and decoder against fixed text pairs and against each other. Decoding
// goes mostly through decode(), which copies the returned heap buffer into a string, frees it and
// reports success by whether a buffer came back, so empty output and a refusal stay distinct. Null
// arguments are passed to the codec directly.
std::string decode(const char *text, bool *ok)
{
    // Starts nonzero so that the zero expected after a refusal must have been written by the
    // decoder.
    uint32_t length = 12345;
    unsigned char *bytes = VOXOsapiUtility_base64DecodeChars(&length, text);
    *ok = bytes != nullptr;
    if (bytes == nullptr) {
        EXPECT_EQ(length, 0u);
        return {};
    }
    std::string result(reinterpret_cast<char *>(bytes), length);
    VOXOsapiHeap_free(bytes);
    return result;
}

TEST(OsapiBase64, RfcVectorsRoundTrip)
{
    const struct {
        const char *plain;
        // The empty pair requires a non-null buffer of length 0, because decode() takes null for
        // failure.
        const char *encoded;
    } cases[] = {{"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
                 {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}};
    for (const auto &c : cases) {
        char *text = VOXOsapiUtility_base64Encode(c.plain, std::strlen(c.plain), 0);
        ASSERT_NE(text, nullptr);
        EXPECT_STREQ(text, c.encoded);
        VOXOsapiHeap_free(text);
        bool ok = false;
        EXPECT_EQ(decode(c.encoded, &ok), c.plain) << c.encoded;
        EXPECT_TRUE(ok);
    }
    /* Every byte value survives. */
    unsigned char all[256];
    // Runs from 255 down to 0; the zero byte is why the comparison below uses size and memcmp.
    for (int i = 0; i < 256; ++i) all[i] = static_cast<unsigned char>(255 - i);
    char *text = VOXOsapiUtility_base64Encode(all, sizeof all, 0);
    ASSERT_NE(text, nullptr);
    bool ok = false;
    const std::string back = decode(text, &ok);
    VOXOsapiHeap_free(text);
    ASSERT_TRUE(ok);
    ASSERT_EQ(back.size(), sizeof all);
    EXPECT_EQ(std::memcmp(back.data(), all, sizeof all), 0);
}

TEST(OsapiBase64, DecoderToleratesBlanksAndMissingPadding)
{
    const struct {
        const char *text;
        // Without padding, "Zm8" holds 18 bits: two bytes and two spare bits.
        const char *plain;
    } cases[] = {{"Zm9v\nYmFy\r\n", "foobar"}, {" Zg = = ", "f"}, {"Zm8", "fo"}, {"Zm9vYg", "foob"}};
    for (const auto &c : cases) {
        bool ok = false;
        EXPECT_EQ(decode(c.text, &ok), c.plain) << c.text;
        EXPECT_TRUE(ok) << c.text;
    }
}

TEST(OsapiBase64, RefusesMalformedText)
{
    // A lone trailing character, as in "Zm9vY", carries 6 bits, too few for a byte. Padding may be
    // absent but not partial, as in "Zg=", nor followed by more data.
    const char *bad[] = {"Z",      "Zm9vY",  "Zg=",    "Zm9=v",  "Zg==Zg==", "Zm8==", "Zm9v!",
                         "Zm-_",   "=",      "Zg===",  "Zm9v=",  "\xc3\xa9"};
    for (const char *text : bad) {
        bool ok = true;
        decode(text, &ok);
        EXPECT_FALSE(ok) << text;
    }
    uint32_t length = 7;
    EXPECT_EQ(VOXOsapiUtility_base64DecodeChars(&length, nullptr), nullptr);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(VOXOsapiUtility_base64DecodeChars(nullptr, "Zg=="), nullptr);
    EXPECT_EQ(VOXOsapiUtility_base64Encode(nullptr, 3, 0), nullptr);
    EXPECT_EQ(VOXOsapiUtility_base64Encode("abc", 3, 1), nullptr);
}

}  // namespace
