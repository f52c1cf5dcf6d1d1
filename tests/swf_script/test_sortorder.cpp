#include "script/sortorder.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace swf::script;

namespace {

SortKey num(double v, const char *text)
{
    return SortKey{true, v, text};
}

SortKey str(const char *text)
{
    return SortKey{false, 0, text};
}

std::vector<std::size_t> orderOf(const std::vector<SortKey> &keys, unsigned flags)
{
    auto order = sortOrder(keys.size(), [&](std::size_t a, std::size_t b) { return compareSortKeys(keys[a], keys[b], flags); },
                           (flags & kSortUniqueSort) != 0);
    return order ? *order : std::vector<std::size_t>{};
}

TEST(SortOrder, FlagsChangeTheOrder)
{
    const std::vector<SortKey> keys = {num(10, "10"), num(9, "9"), str("b"), str("B"), str("a"), num(100, "100")};
    const struct {
        unsigned flags;
        std::vector<std::size_t> order;
    } cases[] = {
        // Strings byte by byte: digits, then capitals, then lowercase; "10" < "100" < "9".
        {0, {0, 5, 1, 3, 4, 2}},
        {kSortDescending, {2, 4, 3, 1, 5, 0}},
        // Case-insensitive: "B" was the pivot of the part that held both, and what equals the
        // pivot goes after it.
        {kSortCaseInsensitive, {0, 5, 1, 4, 3, 2}},
        // Numbers by value; strings against numbers fall back to text.
        {kSortNumeric, {1, 0, 5, 3, 4, 2}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(orderOf(keys, c.flags), c.order) << c.flags;
}

// The quicksort seen through a compare function: which calls it makes and where it leaves
// elements when the answers are odd or equal.
TEST(SortOrder, QuicksortOrdersAndCalls)
{
    enum Answer { ByValue, AlwaysLess, AlwaysEqual, AlwaysGreater };
    const struct {
        const char *what;
        Answer answer;
        std::vector<int> values;
        std::vector<std::size_t> order;
        int calls; // -1: not checked
    } cases[] = {
        {"four distinct", ByValue, {3, 9, 8, 14}, {0, 2, 1, 3}, 7},
        {"-1 for everything", AlwaysLess, {1, 2, 3, 4}, {0, 1, 2, 3}, -1},
        {"0 for everything", AlwaysEqual, {1, 2, 3, 4}, {0, 1, 2, 3}, -1},
        // compare(pivot, x) > 0 puts x before the pivot, each part in turn: the first moves last.
        {"1 for everything", AlwaysGreater, {1, 2, 3, 4}, {1, 2, 3, 0}, -1},
        // Ties: 2 and 2, 5 and 5 stay in their order here...
        {"ties", ByValue, {2, 4, 5, 2, 5, 0}, {5, 0, 3, 1, 2, 4}, -1},
        {"sorted with ties", ByValue, {0, 2, 2, 2, 4, 5, 5}, {0, 1, 2, 3, 4, 5, 6}, -1},
        // ...but not always: the scan from the right takes the last 0 first, to the front.
        {"ties the right scan moves", ByValue, {1, 0, 0}, {2, 1, 0}, -1},
        {"one", ByValue, {7}, {0}, 0},
        {"none", ByValue, {}, {}, 0},
    };
    for (const auto &c : cases) {
        int calls = 0;
        auto order = sortOrder(c.values.size(), [&](std::size_t a, std::size_t b) {
            ++calls;
            switch (c.answer) {
            case AlwaysLess: return -1;
            case AlwaysEqual: return 0;
            case AlwaysGreater: return 1;
            case ByValue: break;
            }
            return c.values[a] < c.values[b] ? -1 : (c.values[a] > c.values[b] ? 1 : 0);
        }, false);
        ASSERT_TRUE(order) << c.what;
        EXPECT_EQ(*order, c.order) << c.what;
        if (c.calls >= 0) {
            EXPECT_EQ(calls, c.calls) << c.what;
        }
    }
}

// Sorted input is the quicksort's worst case; past the budget the rest is merge sorted, so a long
// list costs n log n calls more, not n squared.
TEST(SortOrder, SortedInputStaysWithinTheBudget)
{
    const std::size_t n = 20000;
    std::uint64_t calls = 0;
    auto order = sortOrder(n, [&](std::size_t a, std::size_t b) {
        ++calls;
        return a < b ? -1 : (a > b ? 1 : 0);
    }, false);
    ASSERT_TRUE(order);
    for (std::size_t i = 0; i < n; ++i)
        ASSERT_EQ((*order)[i], i);
    // The budget, the part under way when it ran out, then one merge sort (log2 n < 15).
    EXPECT_LE(calls, sortCompareBudget(n) + n + 15 * n);
}

TEST(SortOrder, NumericPutsNaNLast)
{
    const std::vector<SortKey> keys = {num(NAN, "NaN"), num(-1, "-1"), num(3, "3")};
    EXPECT_EQ(orderOf(keys, kSortNumeric), (std::vector<std::size_t>{1, 2, 0}));
    EXPECT_EQ(orderOf(keys, kSortNumeric | kSortDescending), (std::vector<std::size_t>{0, 2, 1}));
}

TEST(SortOrder, UniqueSortRefusesEqualElements)
{
    const std::vector<SortKey> distinct = {str("c"), str("a"), str("b")};
    EXPECT_TRUE(sortOrder(3, [&](std::size_t a, std::size_t b) { return compareSortKeys(distinct[a], distinct[b], 0); }, true));
    const std::vector<SortKey> dup = {str("c"), str("A"), str("b"), str("a")};
    EXPECT_TRUE(sortOrder(4, [&](std::size_t a, std::size_t b) { return compareSortKeys(dup[a], dup[b], 0); }, true));
    EXPECT_FALSE(sortOrder(4, [&](std::size_t a, std::size_t b) { return compareSortKeys(dup[a], dup[b], kSortCaseInsensitive); }, true));
}

TEST(SortOrder, SortOnComparesFieldsInTurn)
{
    const std::vector<std::vector<SortKey>> rows = {
        {str("smith"), num(30, "30")}, {str("jones"), num(25, "25")}, {str("smith"), num(4, "4")}};
    const std::vector<unsigned> flags = {0, kSortNumeric};
    auto order = sortOrder(3, [&](std::size_t a, std::size_t b) { return compareSortKeyLists(rows[a], rows[b], flags); }, false);
    ASSERT_TRUE(order);
    EXPECT_EQ(*order, (std::vector<std::size_t>{1, 2, 0}));
}

TEST(SortOrder, InconsistentCompareStillGivesAPermutation)
{
    // A compare function that answers at random must not break the sort.
    unsigned seed = 12345;
    for (std::size_t n : {0u, 1u, 2u, 7u, 64u, 1000u}) {
        auto order = sortOrder(n, [&](std::size_t, std::size_t) {
            seed = seed * 1103515245u + 12345u;
            return static_cast<int>((seed >> 16) % 3) - 1;
        }, false);
        ASSERT_TRUE(order);
        std::vector<bool> seen(n, false);
        for (std::size_t i : *order) {
            ASSERT_LT(i, n);
            EXPECT_FALSE(seen[i]);
            seen[i] = true;
        }
        EXPECT_EQ(order->size(), n);
    }
}

} // namespace
