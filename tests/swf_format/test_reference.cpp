// Every movie of the reference set reads without an error, survives a round trip through the
// writer, and its bitmaps and actions decode (save the few listed with their reason).
#include "fixtures.h"

#include "format/actions.h"
#include "format/bitmap.h"
#include "format/reader.h"
#include "format/writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

using namespace swf;
namespace fs = std::filesystem;

namespace {

// Movies whose bitmaps legitimately fail to decode.
const std::map<std::string, std::string> expectedDecodeFailures = {
    {"crash-0.6.4-huge-image-5.swf", "a 62525x17173 lossless bitmap, past limits::maxBitmapPixels"},
    {"crash-0.6.4-huge-image-6.swf", "a 62525x17173 lossless bitmap, past limits::maxBitmapPixels"},
};

// Counts of what was attempted, failures included, with the messages of those that failed.
struct DecodeStats {
    int bitmaps = 0;
    int actionLists = 0;
    std::vector<std::string> failures;
};

// The tables pointer is passed by reference so that JPEGTables met inside a sprite also serve the
// DefineBits after it, and the other way round. It points into the tags being walked, so they must
// stay alive and unmoved. It is null until a JPEGTables tag has been met.
void decodeAll(const std::vector<Tag> &tags, const JPEGTables *&tables, DecodeStats &stats)
{
    auto bitmap = [&](const auto &result) {
        ++stats.bitmaps;
        if (!result.ok())
            stats.failures.push_back(result.error());
    };
    auto actions = [&](const Bytes &bytes) {
        ++stats.actionLists;
        auto r = parseActions(bytes);
        if (!r.ok())
            stats.failures.push_back(r.error());
    };
    for (const Tag &t : tags) {
        // Tag types without a branch here match nothing and are skipped. The recursion into
        // sprites keeps the same tables and statistics.
        std::visit(
            [&](const auto &b) {
                using T = std::decay_t<decltype(b)>;
                if constexpr (std::is_same_v<T, JPEGTables>)
                    tables = &b;
                else if constexpr (std::is_same_v<T, DefineBits>)
                    bitmap(decodeDefineBits(b, tables));
                else if constexpr (std::is_same_v<T, DefineBitsJPEG2>)
                    bitmap(decodeDefineBitsJPEG2(b));
                else if constexpr (std::is_same_v<T, DefineBitsJPEG3>)
                    bitmap(decodeDefineBitsJPEG3(b));
                else if constexpr (std::is_same_v<T, DefineBitsLossless>)
                    bitmap(decodeDefineBitsLossless(b));
                else if constexpr (std::is_same_v<T, DoAction> || std::is_same_v<T, DoInitAction>)
                    actions(b.actions);
                else if constexpr (std::is_same_v<T, DefineButton>)
                    actions(b.actions);
                else if constexpr (std::is_same_v<T, DefineButton2>)
                    for (const auto &a : b.actions)
                        actions(a.actions);
                else if constexpr (std::is_same_v<T, PlaceObject2>) {
                    // Clip actions are optional, and each record has a list of its own that is
                    // parsed and counted separately.
                    if (b.clipActions)
                        for (const auto &r : b.clipActions->records)
                            actions(r.actions);
                } else if constexpr (std::is_same_v<T, DefineSprite>)
                    decodeAll(b.controlTags, tables, stats);
            },
            t.body);
    }
}

TEST(Reference, EveryMovieReadsRoundTripsAndDecodes)
{
    const fs::path dir = LUMORA_SWF_REFERENCE_DIR;
    // A missing directory skips the test, while one that exists without any movie fails it below,
    // so an empty set cannot pass for success.
    if (!fs::is_directory(dir))
        GTEST_SKIP() << "no reference movies at " << dir;
    std::vector<fs::path> movies;
    for (const auto &e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file() && e.path().extension() == ".swf")
            movies.push_back(e.path());
    // Directory iteration has no fixed order; sorting makes the first failure the same from run to
    // run.
    std::sort(movies.begin(), movies.end());
    ASSERT_FALSE(movies.empty());

    DecodeStats total;
    for (const auto &path : movies) {
        SCOPED_TRACE(path.string());
        const Bytes file = fixtures::readFile(path.string());
        const ReadResult r = readMovie(file);
        // A read or write failure ends the whole test, because the later steps need its result.
        // Differences and decode failures are recorded, and the loop goes on to the next movie.
        ASSERT_TRUE(r.ok()) << r.error->message;

        auto written = writeMovie(r.movie);
        ASSERT_TRUE(written.ok()) << written.error();
        const ReadResult again = readMovie(*written);
        ASSERT_TRUE(again.ok()) << again.error->message;
        // Compares decoded tags and not file bytes, since the same records can be encoded with
        // different field widths or compression.
        EXPECT_TRUE(again.movie.tags == r.movie.tags) << "tags differ after a round trip through the writer";

        DecodeStats stats;
        // Starts afresh for each movie, because the pointer refers to tags that are destroyed at
        // the end of the iteration.
        const JPEGTables *tables = nullptr;
        decodeAll(r.movie.tags, tables, stats);
        const auto excused = expectedDecodeFailures.find(path.filename().string());
        // A listed movie must fail. If it starts to decode, the test reports it, so the entry has
        // to be removed.
        if (excused != expectedDecodeFailures.end())
            EXPECT_FALSE(stats.failures.empty()) << "listed as failing (" << excused->second << ") but decodes";
        else
            EXPECT_TRUE(stats.failures.empty()) << stats.failures.front();
        total.bitmaps += stats.bitmaps;
        total.actionLists += stats.actionLists;
    }
    std::cout << movies.size() << " movies, " << total.bitmaps << " bitmaps, " << total.actionLists << " action lists\n";
}

} // namespace
