#include "script/urlcodec.h"

#include <gtest/gtest.h>

using namespace swf::script;

namespace {

TEST(UrlCodec, EscapeKeepsOnlyLettersAndDigits)
{
    const struct {
        const char *in;
        const char *out;
    } cases[] = {
        {" \"#$%&+,/:;<=", "%20%22%23%24%25%26%2B%2C%2F%3A%3B%3C%3D"},
        {">?@[\\]^`{|}~", "%3E%3F%40%5B%5C%5D%5E%60%7B%7C%7D%7E"},
        {"!()*-._0123456789", "%21%28%29%2A%2D%2E%5F0123456789"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"},
        {"\xc3\xa9", "%C3%A9"}, // UTF-8 bytes one by one
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(escapeString(c.in), c.out) << c.in;
}

TEST(UrlCodec, UnescapeDecodesAndDropsBrokenEscapes)
{
    const struct {
        const char *in;
        const char *out;
    } cases[] = {
        {"%3A%2F%3F%3D%26", ":/?=&"}, {"%3a%2f%3f%3d%26", ":/?=&"}, {"%3a%2f%3f%3d%26%", ":/?=&"},
        {"a%2", "a2"}, {"a+b", "a+b"}, {"%C3%A9", "\xc3\xa9"}, {"100%zz", "100zz"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(unescapeString(c.in), c.out) << c.in;
    EXPECT_EQ(unescapeString("a+b%20c", true), "a b c");
}

TEST(UrlCodec, FormDataRoundTrips)
{
    const auto pairs = decodeFormData("a=1&b=two%20words&&flag&c=x+y&d=");
    ASSERT_EQ(pairs.size(), 5u);
    EXPECT_EQ(pairs[0], (std::pair<std::string, std::string>{"a", "1"}));
    EXPECT_EQ(pairs[1], (std::pair<std::string, std::string>{"b", "two words"}));
    EXPECT_EQ(pairs[2], (std::pair<std::string, std::string>{"flag", ""}));
    EXPECT_EQ(pairs[3], (std::pair<std::string, std::string>{"c", "x y"}));
    EXPECT_EQ(pairs[4], (std::pair<std::string, std::string>{"d", ""}));
    EXPECT_EQ(encodeFormData({{"name", "a b&c"}, {"n", "1"}}), "name=a%20b%26c&n=1");
    EXPECT_EQ(decodeFormData(encodeFormData({{"k=", "v&w"}})), (std::vector<std::pair<std::string, std::string>>{{"k=", "v&w"}}));
}

} // namespace
