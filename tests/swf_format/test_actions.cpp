/*
 * Checks how parseActions() splits action bytes into records holding a code, the offset of the
 * code byte and the payload. A table of byte lists with their expected records covers well-formed
 * input, while two plain tests cover payloads that run past the bytes and the cap on the record
 * count.
 */
#include "format/actions.h"
#include "format/limits.h"

#include <gtest/gtest.h>

using namespace swf;

namespace {

struct ActionCase {
    const char *name;
    Bytes bytes;
    std::vector<ActionRecord> expected;
};

class ActionsParse : public ::testing::TestWithParam<ActionCase> {};

TEST_P(ActionsParse, SplitsIntoRecordsWithOffsets)
{
    const auto &c = GetParam();
    auto r = parseActions(c.bytes);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(*r, c.expected);
}

// Codes from 0x80 up carry a little-endian 16-bit length. In PushTrace, 0x96 declares 3 bytes, so
// the record spans 1 + 2 + 3 = 6 bytes and Trace sits at offset 6.
INSTANTIATE_TEST_SUITE_P(Lists, ActionsParse,
    ::testing::Values(ActionCase{"Empty", {}, {}},
        ActionCase{"StopEnd", {0x07, 0x00}, {{ActionCode::Stop, 0, {}}, {ActionCode::End, 1, {}}}},
        ActionCase{"PushTrace", {0x96, 0x03, 0x00, 0x00, 'a', 0x00, 0x26, 0x00},
            {{ActionCode::Push, 0, {0x00, 'a', 0x00}}, {ActionCode::Trace, 6, {}}, {ActionCode::End, 7, {}}}},
        ActionCase{"JumpWithZeroLengthPayload", {0x9E, 0x00, 0x00, 0x00}, {{ActionCode::Call, 0, {}}, {ActionCode::End, 3, {}}}},
        ActionCase{"NoEnd", {0x06}, {{ActionCode::Play, 0, {}}}},
        ActionCase{"StopsAtEnd", {0x00, 0x07, 0x96}, {{ActionCode::End, 0, {}}}},
        ActionCase{"UnknownCodesKept", {0x70, 0xF0, 0x01, 0x00, 0x42, 0x00},
            {{ActionCode(0x70), 0, {}}, {ActionCode(0xF0), 1, {0x42}}, {ActionCode::End, 5, {}}}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ActionsParse, PayloadsPastTheBytesFail)
{
    // The inputs lack the whole length, half of it, and three of five payload bytes.
    for (const Bytes &bad : {Bytes{0x96}, Bytes{0x96, 0x05}, Bytes{0x07, 0x96, 0x05, 0x00, 1, 2}}) {
        auto r = parseActions(bad);
        ASSERT_FALSE(r.ok());
        EXPECT_FALSE(r.error().empty());
    }
    auto r = parseActions(Bytes{0x07, 0x96, 0x05, 0x00, 1, 2});
    EXPECT_NE(r.error().find("Push at offset 1 declares 5 bytes"), std::string::npos) << r.error();
}

TEST(ActionsParse, CountIsBounded)
{
    // Each 0x06 is a complete one-byte action, so the record count is exactly one over the limit.
    const Bytes many(limits::maxActionCount + 1, 0x06);
    auto r = parseActions(many);
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.error().find("more than"), std::string::npos);
}

} // namespace
