#include "script/sortorder.h"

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

std::optional<std::vector<std::size_t>> sortOrder(std::size_t n, const std::function<int(std::size_t, std::size_t)> &compare,
                                                  bool unique)
{
    std::vector<std::size_t> order(n);
    for (std::size_t i = 0; i < n; ++i)
        order[i] = i;
    std::vector<std::size_t> scratch(n);
    bool sawEqual = false;
    // Bottom-up merge sort: every comparison's outcome is used once and indices never leave the
    // range, so an inconsistent compare gives some order rather than undefined behaviour.
    for (std::size_t width = 1; width < n; width *= 2) {
        for (std::size_t lo = 0; lo < n; lo += 2 * width) {
            const std::size_t mid = lo + width < n ? lo + width : n;
            const std::size_t hi = lo + 2 * width < n ? lo + 2 * width : n;
            std::size_t i = lo, j = mid, k = lo;
            while (i < mid && j < hi) {
                const int r = compare(order[i], order[j]);
                if (r == 0)
                    sawEqual = true;
                if (r <= 0)
                    scratch[k++] = order[i++];
                else
                    scratch[k++] = order[j++];
            }
            while (i < mid)
                scratch[k++] = order[i++];
            while (j < hi)
                scratch[k++] = order[j++];
        }
        order.swap(scratch);
    }
    if (unique && sawEqual)
        return std::nullopt;
    return order;
}

} // namespace swf::script
