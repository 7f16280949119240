// The picture list at the scale of a million-picture tree: each query of the indexed list beside
// the plain one-pass form, the two marks, and the memory the whole list takes.
//
//   build/bench/picture_list_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "core/picture_list.h"
#include "core/random.h"
#include "storage/list_update.h"
#include "support/linear_picture_list.h"

namespace korvane {
namespace {

constexpr std::int32_t kEntries = 1'000'000;

long ResidentBytes() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return resident * ::sysconf(_SC_PAGESIZE);
}

// A relative path of exactly 40 bytes, shaped like a camera file in dated folders.
std::string PathOf(std::int32_t i) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04d/%02d/trip-%05d/IMG_%07d.jpg", 2000 + i % 25,
                  1 + i % 12, i / 97, i);
    std::string path(buffer);
    path.resize(40, 'x');
    return path;
}

struct Fixture {
    PictureList list;
    testing::LinearPictureList linear;
    long listResidentBytes = 0;
    std::vector<std::int32_t> indexes;  // random indexes 1..kEntries

    Fixture() {
        std::mt19937 rng(2026);
        std::vector<std::uint8_t> shown(kEntries), removed(kEntries);
        for (std::int32_t i = 0; i < kEntries; ++i) {
            shown[static_cast<std::size_t>(i)] = rng() % 10 < 3;
            removed[static_cast<std::size_t>(i)] = rng() % 20 == 0;
        }
        const long before = ResidentBytes();
        for (std::int32_t i = 0; i < kEntries; ++i) {
            const auto s = static_cast<std::size_t>(i);
            list.Append(PathOf(i + 1), shown[s], removed[s]);
        }
        list.TrimStorage();
        list.ResetLap();
        for (std::int32_t i = 1; i <= kEntries; ++i) {
            if (shown[static_cast<std::size_t>(i - 1)])
                list.MarkShown(i);
        }
        list.CountLive();
        listResidentBytes = ResidentBytes() - before;

        linear.entries.resize(kEntries);
        for (std::size_t s = 0; s < linear.entries.size(); ++s) {
            linear.entries[s] = {shown[s], removed[s]};
        }
        indexes.resize(1 << 16);
        for (auto& i : indexes)
            i = static_cast<std::int32_t>(rng() % kEntries) + 1;
    }
};

Fixture& Shared() {
    static Fixture fixture;
    return fixture;
}

// Runs one query per iteration over a ring of random arguments.
template <typename Query>
void RunQuery(benchmark::State& state, Query query) {
    Fixture& f = Shared();
    std::size_t k = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(query(f, f.indexes[k++ & (f.indexes.size() - 1)]));
    }
}

// Targets within the eligible entries, as navigation draws them from an exact UnshownCount.
std::int32_t Target(const Fixture& f, std::int32_t i) {
    return 1 + i % std::max<std::int32_t>(1, f.list.UnshownCount());
}

void BM_PickRandomEntry_Indexed(benchmark::State& s) {
    RunQuery(s, [](Fixture& f, std::int32_t i) { return f.list.PickRandomEntry(Target(f, i)); });
}
void BM_PickRandomEntry_Linear(benchmark::State& s) {
    RunQuery(s, [](Fixture& f, std::int32_t i) { return f.linear.PickRandomEntry(Target(f, i)); });
}
void BM_NthLiveEntry_Indexed(benchmark::State& s) {
    RunQuery(s, [](Fixture& f, std::int32_t i) { return f.list.NthLiveEntry(i * 9 / 10); });
}
void BM_NthLiveEntry_Linear(benchmark::State& s) {
    RunQuery(s, [](Fixture& f, std::int32_t i) { return f.linear.NthLiveEntry(i * 9 / 10); });
}
void BM_LiveOrdinal_Indexed(benchmark::State& s) {
    RunQuery(s, [](Fixture& f, std::int32_t i) { return f.list.LiveOrdinal(i); });
}
void BM_LiveOrdinal_Linear(benchmark::State& s) {
    RunQuery(s, [](Fixture& f, std::int32_t i) { return f.linear.LiveOrdinal(i); });
}
void BM_FindLiveEntry_Indexed(benchmark::State& s) {
    RunQuery(s, [](Fixture& f, std::int32_t i) { return f.list.FindLiveEntry(i, (i & 1) != 0); });
}
void BM_FindLiveEntry_Linear(benchmark::State& s) {
    RunQuery(s, [](Fixture& f, std::int32_t i) { return f.linear.FindLiveEntry(i, (i & 1) != 0); });
}

// Starts inside a removed last tenth of the list (a folder's worth of pictures set aside): the
// plain walk runs to the end and then from the front or back.
constexpr std::int32_t kTail = kEntries / 10;
template <typename List>
List WithRemovedTail(List list) {
    for (std::int32_t i = kEntries - kTail + 1; i <= kEntries; ++i)
        list.MarkRemoved(i);
    return list;
}
void BM_FindLiveEntryInRemovedTail_Indexed(benchmark::State& s) {
    static const PictureList list = WithRemovedTail(Shared().list);
    RunQuery(s, [](Fixture&, std::int32_t i) {
        return list.FindLiveEntry(kEntries - i % kTail, (i & 1) != 0);
    });
}
void BM_FindLiveEntryInRemovedTail_Linear(benchmark::State& s) {
    static const testing::LinearPictureList list = WithRemovedTail(Shared().linear);
    RunQuery(s, [](Fixture&, std::int32_t i) {
        return list.FindLiveEntry(kEntries - i % kTail, (i & 1) != 0);
    });
}

// Each mark acts on an entry it changes, in a shuffled order; when none is left the list is
// restored untimed.
template <typename Restore, typename Mark>
void RunMarks(benchmark::State& state, Restore restore, Mark mark) {
    PictureList list = Shared().list;
    restore(list);
    std::vector<std::int32_t> order(kEntries);
    std::iota(order.begin(), order.end(), 1);
    std::shuffle(order.begin(), order.end(), std::mt19937(7));
    std::size_t k = 0;
    for (auto _ : state) {
        if (k == order.size()) {
            state.PauseTiming();
            restore(list);
            k = 0;
            state.ResumeTiming();
        }
        mark(list, order[k++]);
    }
    benchmark::DoNotOptimize(list.UnshownCount() + list.LiveCount());
}

void BM_MarkShown(benchmark::State& state) {
    RunMarks(
        state, [](PictureList& list) { list.ResetLap(); },
        [](PictureList& list, std::int32_t i) { list.MarkShown(i); });
}

void BM_MarkRemoved(benchmark::State& state) {
    RunMarks(
        state, [](PictureList& list) { list = Shared().list; },
        [](PictureList& list, std::int32_t i) { list.MarkRemoved(i); });
}

void BM_ListMemory(benchmark::State& state) {
    Fixture& f = Shared();
    for (auto _ : state)
        benchmark::DoNotOptimize(f.list.MemoryBytes());
    state.counters["list_MB"] = static_cast<double>(f.list.MemoryBytes()) / 1e6;
    state.counters["resident_MB"] = static_cast<double>(f.listResidentBytes) / 1e6;
    state.counters["fixed_field_MB"] = kEntries * 514.0 / 1e6;
}

// What the window's thread does when an update found 1,000 new pictures: appends them to a
// 1,000,000-entry list in use (its index built). The list as a walk left it (storage trimmed to
// its entries), as read from the list file, and while a background save's snapshot shares its
// paths (which the first append must copy).
enum class ListShape { Trimmed, Read, Shared };
void BM_AppendNewPictures(benchmark::State& state) {
    const auto shape = static_cast<ListShape>(state.range(0));
    NewPictures found;
    for (std::int32_t i = 0; i < 1000; ++i)
        found.entries.push_back({"new/" + PathOf(kEntries + i + 1), 0, 0});
    found.complete = true;
    // Made and let go of untimed: only the append counts.
    std::optional<PictureList> list;
    std::optional<PictureList> snapshot;
    for (auto _ : state) {
        state.PauseTiming();
        snapshot.reset();
        list.emplace();
        if (shape == ListShape::Read)
            list->Reserve(kEntries, std::size_t{kEntries} * 256);
        for (std::int32_t i = 1; i <= kEntries; ++i)
            list->Append(PathOf(i));
        if (shape != ListShape::Read)
            list->TrimStorage();
        list->ResetLap();
        list->CountLive();
        if (shape == ListShape::Shared)
            snapshot = list->Snapshot();
        state.ResumeTiming();
        benchmark::DoNotOptimize(AppendNewPictures(*list, found, 0));
    }
}

BENCHMARK(BM_PickRandomEntry_Indexed);
BENCHMARK(BM_PickRandomEntry_Linear)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NthLiveEntry_Indexed);
BENCHMARK(BM_NthLiveEntry_Linear)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LiveOrdinal_Indexed);
BENCHMARK(BM_LiveOrdinal_Linear)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FindLiveEntry_Indexed);
BENCHMARK(BM_FindLiveEntry_Linear)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FindLiveEntryInRemovedTail_Indexed);
BENCHMARK(BM_FindLiveEntryInRemovedTail_Linear)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MarkShown);
BENCHMARK(BM_MarkRemoved);
BENCHMARK(BM_ListMemory)->Iterations(1);
BENCHMARK(BM_AppendNewPictures)
    ->ArgName("trimmed_read_shared")
    ->DenseRange(0, 2)
    ->Iterations(15)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korvane

BENCHMARK_MAIN();
