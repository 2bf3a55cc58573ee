#include "permitd/transport/heap_return.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <vector>

#include "permitd/transport/guard_limits.h"

namespace permitd {
namespace {

using namespace std::chrono_literals;

// One look of the relay's: at `at` after the start, the most connections or
// calls at once since the last look, the calls running now, and whether
// memory is to be handed back.
struct Look {
  std::chrono::milliseconds at;
  int most;
  int running;
  bool due;
};

struct ReturnCase {
  const char* name;
  std::vector<Look> looks;
};
void PrintTo(const ReturnCase& c, std::ostream* os) { *os << c.name; }

class HeapReturnCases : public ::testing::TestWithParam<ReturnCase> {};

TEST_P(HeapReturnCases, HandsBackOnlyAfterACrowd) {
  const HeapReturn::Time start{};
  HeapReturn r(start);
  for (const Look& look : GetParam().looks)
    EXPECT_EQ(r.due(start + look.at, look.most, look.running), look.due)
        << "at " << look.at.count() << " ms";
}

constexpr int kFew = kCrowd - 1;

INSTANTIATE_TEST_SUITE_P(
    Relay, HeapReturnCases,
    ::testing::Values(
        // A client calling again and again, a connection or two at a time,
        // keeps what its calls freed.
        ReturnCase{"ClientsOneAfterAnother",
                   {{1500ms, 2, 0, false}, {3000ms, 2, 1, false}, {9000ms, kFew, 0, false}}},
        // Once while the crowd is there, once after it has gone, then no
        // more.
        ReturnCase{"CrowdComesAndGoes",
                   {{2000ms, kCrowd, kCrowd, true},
                    {2100ms, kCrowd, 0, false},
                    {2900ms, 0, 0, false},
                    {3000ms, 0, 0, true},
                    {5000ms, 1, 0, false}}},
        // The crowd's last calls outlast it: handed back once a second
        // until a look finds none running.
        ReturnCase{"LastCallsOutlastTheCrowd",
                   {{1000ms, kCrowd, kFew, true},
                    {1500ms, kFew, 3, false},
                    {2000ms, 3, 1, true},
                    {3000ms, 1, 0, true},
                    {4000ms, 1, 0, false},
                    {5000ms, 1, 1, false}}},
        // A crowd that came and went between two looks is still seen.
        ReturnCase{"CrowdBetweenLooks", {{1500ms, kCrowd, 0, true}, {3000ms, 0, 0, false}}},
        // Within the first second, and then at most once a second while a
        // crowd lasts.
        ReturnCase{"AtMostOnceASecond",
                   {{500ms, kCrowd, kCrowd, false},
                    {1000ms, kCrowd, kCrowd, true},
                    {1500ms, kCrowd, kCrowd, false},
                    {2000ms, kCrowd, kCrowd, true},
                    {2500ms, kCrowd, 0, false},
                    {3000ms, 0, 0, true},
                    {4000ms, 0, 0, false}}}),
    [](const ::testing::TestParamInfo<ReturnCase>& info) { return std::string(info.param.name); });

// A value the C library does not take would leave its own rules in place.
TEST(KeepFreedMemory, TheHeapTakesTheSettings) { EXPECT_TRUE(keep_freed_memory()); }

}  // namespace
}  // namespace permitd
