#include "script/sortorder.h"

#include <algorithm>
#include <cmath>

namespace swf::script {

namespace {

char foldCase(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

int compareText(const std::string &a, const std::string &b, bool caseInsensitive)
{
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (caseInsensitive) {
            x = static_cast<unsigned char>(foldCase(static_cast<char>(x)));
            y = static_cast<unsigned char>(foldCase(static_cast<char>(y)));
        }
        if (x != y)
            return x < y ? -1 : 1;
    }
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}

int compareNumbers(double a, double b)
{
    const bool an = std::isnan(a);
    const bool bn = std::isnan(b);
    if (an || bn)
        return an == bn ? 0 : (an ? 1 : -1);
    if (a < b)
        return -1;
    if (a > b)
        return 1;
    return 0;
}

} // namespace

int compareSortKeys(const SortKey &a, const SortKey &b, unsigned flags)
{
    int r;
    if ((flags & kSortNumeric) && a.isNumber && b.isNumber)
        r = compareNumbers(a.number, b.number);
    else
        r = compareText(a.text, b.text, (flags & kSortCaseInsensitive) != 0);
    return (flags & kSortDescending) ? -r : r;
}

int compareSortKeyLists(const std::vector<SortKey> &a, const std::vector<SortKey> &b, const std::vector<unsigned> &flags)
{
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i) {
        const int r = compareSortKeys(a[i], b[i], i < flags.size() ? flags[i] : 0u);
        if (r != 0)
            return r;
    }
    return 0;
}

std::uint64_t sortCompareBudget(std::size_t n)
{
    std::uint64_t log2n = 1;
    while ((std::size_t{1} << log2n) < n && log2n < 63)
        ++log2n;
    // Over three times what the quicksort needs on shuffled input, and room for sorted lists
    // of a couple of thousand.
    return (std::uint64_t{1} << 22) + 4 * std::uint64_t(n) * log2n;
}

namespace {

// Bottom-up merge sort of order[lo, hi): every comparison's outcome is used once and indices
// never leave the range, so an inconsistent compare gives some order rather than undefined
// behaviour.
void mergeSort(std::vector<std::size_t> &order, std::size_t lo, std::size_t hi,
               const std::function<int(std::size_t, std::size_t)> &compare)
{
    const std::size_t n = hi - lo;
    std::vector<std::size_t> from(order.begin() + std::ptrdiff_t(lo), order.begin() + std::ptrdiff_t(hi));
    std::vector<std::size_t> to(n);
    for (std::size_t width = 1; width < n; width *= 2) {
        for (std::size_t left = 0; left < n; left += 2 * width) {
            const std::size_t mid = std::min(left + width, n);
            const std::size_t right = std::min(left + 2 * width, n);
            std::size_t i = left, j = mid, k = left;
            while (i < mid && j < right)
                to[k++] = compare(from[i], from[j]) <= 0 ? from[i++] : from[j++];
            while (i < mid)
                to[k++] = from[i++];
            while (j < right)
                to[k++] = from[j++];
        }
        from.swap(to);
    }
    std::copy(from.begin(), from.end(), order.begin() + std::ptrdiff_t(lo));
}

} // namespace

std::optional<std::vector<std::size_t>> sortOrder(std::size_t n, const std::function<int(std::size_t, std::size_t)> &compare,
                                                  bool unique)
{
    std::vector<std::size_t> order(n);
    for (std::size_t i = 0; i < n; ++i)
        order[i] = i;
    const std::uint64_t budget = sortCompareBudget(n);
    std::uint64_t used = 0;
    auto ask = [&](std::size_t a, std::size_t b) {
        ++used;
        return compare(a, b);
    };
    // Parts still to sort, inclusive bounds; the left part is taken first. A stack of our own
    // rather than recursion: a compare function can make every part lopsided.
    struct Part {
        std::size_t lo, hi;
    };
    std::vector<Part> parts;
    if (n > 1)
        parts.push_back({0, n - 1});
    while (!parts.empty()) {
        const Part part = parts.back();
        parts.pop_back();
        if (used > budget) {
            mergeSort(order, part.lo, part.hi + 1, compare);
            continue;
        }
        // The pivot's place is a hole: from the right, the first element that goes before the
        // pivot fills it and leaves a hole there; from the left, the first that does not go before
        // fills that one; the pivot fills the last. The left scan asks before it checks for the
        // meeting point, so where it reaches the right scan's place it compares the pivot with
        // what was left there: calls a compare function counts (seven for four distinct elements).
        const std::size_t pivot = order[part.lo];
        std::size_t i = part.lo, j = part.hi;
        while (i < j) {
            while (i < j && ask(pivot, order[j]) <= 0)
                --j;
            if (i < j)
                order[i++] = order[j];
            while (ask(pivot, order[i]) > 0 && i < j)
                ++i;
            if (i < j)
                order[j--] = order[i];
        }
        order[i] = pivot;
        if (i + 1 < part.hi)
            parts.push_back({i + 1, part.hi});
        if (i > part.lo + 1)
            parts.push_back({part.lo, i - 1});
    }
    if (unique) {
        for (std::size_t k = 1; k < n; ++k) {
            if (compare(order[k - 1], order[k]) == 0)
                return std::nullopt;
        }
    }
    return order;
}

} // namespace swf::script
