#include "framelist.h"

#include <gtest/gtest.h>

struct ListCase
{
    const char *text;
    std::vector<int> frames; // empty: an error
};

class FrameListTable : public testing::TestWithParam<ListCase>
{
};

TEST_P(FrameListTable, Parses)
{
    const ListCase &c = GetParam();
    QString error;
    const QList<int> got = parseFrameList(QString::fromLatin1(c.text), &error, 1000);
    EXPECT_EQ(std::vector<int>(got.begin(), got.end()), c.frames) << c.text;
    EXPECT_EQ(error.isEmpty(), !c.frames.empty()) << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FrameListTable,
    testing::Values(ListCase{"1-3,11,20-100:10", {1, 2, 3, 11, 20, 30, 40, 50, 60, 70, 80, 90, 100}},
                    ListCase{"5", {5}}, ListCase{" 3 , 1 ,3", {1, 3}}, ListCase{"2-2", {2}}, ListCase{"1-10:4", {1, 5, 9}},
                    ListCase{"0", {}}, ListCase{"3-1", {}}, ListCase{"1-5:0", {}}, ListCase{"", {}}, ListCase{"a-b", {}},
                    ListCase{"1,,2", {}}, ListCase{"1-5000", {}}, ListCase{"99999999999", {}}));

TEST(FrameList, SizesParse)
{
    int w = 0, h = 0;
    EXPECT_TRUE(parseSize(QStringLiteral("778x408"), &w, &h));
    EXPECT_EQ(w, 778);
    EXPECT_EQ(h, 408);
    for (const char *bad : {"0x5", "5x", "x5", "12X-3", "100000x2", "abc"})
        EXPECT_FALSE(parseSize(QString::fromLatin1(bad), &w, &h)) << bad;
}
