#include "player/frameclock.h"

#include <gtest/gtest.h>

#include <random>

using swf::FrameClock;
using namespace std::chrono;

namespace {
const FrameClock::TimePoint t0{};
}

struct ClockCase
{
    double rate;
    std::vector<int> callMs;     // times of the calls, from start
    std::vector<int> expectDue;  // ticks each call reports
};

class FrameClockTable : public testing::TestWithParam<ClockCase>
{
};

TEST_P(FrameClockTable, ReportsTicksAtTheirDeadlines)
{
    const ClockCase &c = GetParam();
    FrameClock clock(c.rate);
    clock.start(t0);
    for (size_t i = 0; i < c.callMs.size(); ++i)
        EXPECT_EQ(clock.ticksDue(t0 + milliseconds(c.callMs[i])), c.expectDue[i]) << "call " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FrameClockTable,
    testing::Values(
        // 12 fps: ticks at 83.3, 166.7, 250 ms ...
        ClockCase{12, {50, 84, 100, 170, 250}, {0, 1, 0, 1, 1}},
        // A late call picks up every frame it missed...
        ClockCase{10, {350}, {3}},
        // ...up to the catch-up limit; then the rhythm restarts from the call.
        ClockCase{10, {2000, 2050, 2100}, {FrameClock::MaxCatchUpFrames, 0, 1}},
        // A call exactly at the deadline counts the frame.
        ClockCase{25, {40, 80, 119, 120}, {1, 1, 0, 1}}));

TEST(FrameClock, LateWakeupsDoNotDrift)
{
    // Wake-ups arrive 0-30 ms after each deadline, as a busy event loop delivers them. Ten
    // minutes at 12 fps must still be 7200 frames, not fewer.
    FrameClock clock(12);
    clock.start(t0);
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> lateness(0, 30);
    long long ticks = 0;
    FrameClock::TimePoint now = t0;
    const auto end = t0 + minutes(10);
    while (now < end) {
        now = clock.nextDeadline() + milliseconds(lateness(rng));
        ticks += clock.ticksDue(now);
    }
    const double expected = duration<double>(now - t0).count() * 12.0;
    EXPECT_NEAR(double(ticks), expected, 1.0);
    EXPECT_GE(ticks, 7200);
}

TEST(FrameClock, NextDeadlineIsOneIntervalAhead)
{
    FrameClock clock(20);
    clock.start(t0);
    EXPECT_EQ(clock.nextDeadline(), t0 + milliseconds(50));
    EXPECT_EQ(clock.ticksDue(t0 + milliseconds(60)), 1);
    EXPECT_EQ(clock.nextDeadline(), t0 + milliseconds(100));
}

TEST(FrameClock, StoppedClockReportsNothing)
{
    FrameClock clock(12);
    clock.start(t0);
    clock.stop();
    EXPECT_EQ(clock.ticksDue(t0 + seconds(5)), 0);
}

TEST(FrameClock, ClampsRatesAMovieHeaderCannotMean)
{
    FrameClock clock;
    for (const auto &[given, used] : std::vector<std::pair<double, double>>{{0, 12}, {-3, 12}, {1000, 120}, {24, 24}, {0.5, 0.5}}) {
        clock.setRate(given);
        EXPECT_DOUBLE_EQ(clock.rate(), used) << "rate " << given;
    }
}
