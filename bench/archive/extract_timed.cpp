// Runs the program's own ExtractMovie once, in-process as the main window runs it, and prints
// how long it took in nanoseconds. Keeps the packer's start-up (loading Qt) out of the figure.
//
// usage: extract_timed DATA INDEX NAME TARGET

#include "moviearchive.h"


#include <chrono>
#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: extract_timed DATA INDEX NAME TARGET\n");
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    const auto error = ExtractMovieBytes(argv[1], argv[2], argv[3], argv[4]);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    if (error) {
        std::fprintf(stderr, "%s\n", qPrintable(error->message));
        return 1;
    }
    std::printf("%lld\n", static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count()));
    return 0;
}
