// Array.sort and Array.sortOn ordering: the option flags, the comparison of two elements under
// them, and the original player's quicksort, kept safe whatever the comparison does (a script's
// compare function may be inconsistent, and still must not hang or crash the sort).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace swf::script {

enum SortFlag : unsigned {
    kSortCaseInsensitive = 1,
    kSortDescending = 2,
    kSortUniqueSort = 4,
    kSortReturnIndexedArray = 8,
    kSortNumeric = 16,
};

// One element (or one field of it, for sortOn) reduced to what the comparison needs.
struct SortKey {
    bool isNumber = false;
    double number = 0;
    std::string text; // the element's string form
};

// Negative, zero or positive. Without kSortNumeric elements compare as strings, byte by byte
// (case folded for ASCII letters with kSortCaseInsensitive); with it two numbers compare by value
// (NaN after every other number) and anything else falls back to strings. kSortDescending reverses.
int compareSortKeys(const SortKey &a, const SortKey &b, unsigned flags);

// sortOn with several fields: the first field that differs decides, each with its own flags.
int compareSortKeyLists(const std::vector<SortKey> &a, const std::vector<SortKey> &b, const std::vector<unsigned> &flags);

// The order of n elements under compare(i, j) (negative: i first), as the original player's
// quicksort leaves it: the first element of each part is the pivot, asked first, compare(pivot, x);
// x goes before it when that is positive, after it otherwise (equal elements follow the pivot).
// The parts are sorted left first, as a recursive sort would, since a script's compare function
// sees every call. With unique set, gives nothing when two neighbours of the sorted order compare equal
// (the array is then left as it was).
std::optional<std::vector<std::size_t>> sortOrder(std::size_t n, const std::function<int(std::size_t, std::size_t)> &compare,
                                                  bool unique);

// Comparisons a sort may make before it finishes its remaining parts with a merge sort: the
// quicksort is quadratic on sorted input, which a long list must not turn into a hang.
std::uint64_t sortCompareBudget(std::size_t n);

} // namespace swf::script
