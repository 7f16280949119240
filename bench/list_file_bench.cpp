// The list file of a 1,000,000-picture tree (40-byte paths): save and load times, the peak memory
// of each in a process of its own, and what a background save costs the thread that takes key
// presses: starting it (a snapshot), and the step a key press makes on the list (a mark and a
// random pick) while a save runs beside it, against the same step with no save running; and
// what a background save costs that thread when it merges another instance's save.
//
//   build/bench/list_file_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
//   /usr/bin/time -f %M build/bench/list_file_bench --save FILE    (peak KB of building + saving)
//   /usr/bin/time -f %M build/bench/list_file_bench --load FILE    (peak KB of a load)

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include "core/picture_list.h"
#include "storage/background_save.h"
#include "storage/list_file.h"
#include "storage/list_keeper.h"

namespace korvane {
namespace {

constexpr std::int32_t kEntries = 1'000'000;

PictureList MakeList() {
    std::mt19937 rng(4);
    PictureList list;
    for (std::int32_t i = 1; i <= kEntries; ++i) {
        char path[64];
        std::snprintf(path, sizeof path, "%04d/%02d/trip-%05d/IMG_%07d.jpg", 2000 + i % 25,
                      1 + i % 12, i / 97, i);
        std::string p(path);
        p.resize(40, 'x');
        list.Append(p, rng() % 10 < 3, rng() % 20 == 0);
    }
    list.TrimStorage();
    list.SetUnshownCount(kEntries / 2);
    return list;
}

std::string TempFile() {
    return (std::filesystem::temp_directory_path() /
            ("korvane-bench-" + std::to_string(::getpid()) + ".dat"))
        .string();
}

void BM_SaveList(benchmark::State& state) {
    const PictureList list = MakeList();
    const std::string path = TempFile();
    for (auto _ : state) {
        if (!WriteListFile(path, list).ok())
            state.SkipWithError("save failed");
    }
    state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
    std::filesystem::remove(path);
}

void BM_LoadList(benchmark::State& state) {
    const std::string path = TempFile();
    WriteListFile(path, MakeList());
    for (auto _ : state) {
        PictureList list;
        if (!ReadListFile(path, list).ok())
            state.SkipWithError("load refused");
        benchmark::DoNotOptimize(list.EntryCount());
    }
    std::filesystem::remove(path);
}

// Starting a background save: what the window's thread spends before the worker takes over.
void BM_BackgroundSaveStart(benchmark::State& state) {
    Session session;
    session.ListFilePath = TempFile();
    session.List = MakeList();
    for (auto _ : state) {
        BackgroundSave saver;
        session.List.MarkShown(1 + static_cast<std::int32_t>(state.iterations() % kEntries));
        session.List.SetUnshownCount(session.List.UnshownCount());  // always a change to save
        const auto start = std::chrono::steady_clock::now();
        saver.Start(session);
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        state.PauseTiming();
        saver.Wait();
        saver.Collect(session);  // the file it wrote is the session's own: nothing to merge
        state.ResumeTiming();
    }
    std::filesystem::remove(session.ListFilePath);
}

// A background save that finds another instance's save of the same 1,000,000-entry list on disk
// (a thousand pictures more shown there): the time the window's thread spends on it, from the
// period's tick to the outcome taken in with the other's marks. Range 0 is the shape of a save
// that reads and merges the other's save on the calling thread before its worker writes; range 1
// is the keeper's, whose worker reads and merges.
void BM_BackgroundSaveMergingAnother(benchmark::State& state) {
    ListFileStore store([] { return std::make_unique<QuietProgress>(); });
    Session session;
    session.ListFilePath = TempFile();
    session.List = MakeList();
    ListKeeper keeper(session, store);
    std::atomic<bool> ended{false};
    keeper.OnSaveEnded([&ended] { ended = true; });
    BackgroundSave saver([&ended] { ended = true; });
    std::int32_t next = 1;
    for (auto _ : state) {
        state.PauseTiming();
        PictureList theirs = session.List.Snapshot();
        for (int k = 0; k < 1000; ++k, next = next % kEntries + 1)
            theirs.MarkShown(next);
        WriteListFile(session.ListFilePath, theirs);
        session.List.MarkShown(next);  // a change of ours to save
        ended = false;
        state.ResumeTiming();
        auto start = std::chrono::steady_clock::now();
        if (state.range(0) == 0) {
            {
                const auto lock = LockListFile(session.ListFilePath);
                ApplyChanges(ChangesOnDisk(session.ListFilePath, session.ListFileStamp,
                                           session.List, TakeFromOther::Everything),
                             session.List);
            }
            saver.Start(session);
        } else {
            keeper.Tick();
        }
        double window =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        while (!ended)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        start = std::chrono::steady_clock::now();
        const auto save = state.range(0) == 0 ? saver.Collect(session) : keeper.Collect();
        window += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!save || !save->ok())
            state.SkipWithError("save failed");
        if (session.List.Shown(next - 1) == 0)
            state.SkipWithError("their marks did not arrive");
        state.SetIterationTime(window);
    }
    std::filesystem::remove(session.ListFilePath);
    std::filesystem::remove(session.ListFilePath + ".lock");
}

// A key press's work on the list (mark the next entry, pick a random one), with a background save
// running beside it (range 1) or not (range 0).
void BM_KeyStepOnTheList(benchmark::State& state) {
    Session session;
    session.ListFilePath = TempFile();
    session.List = MakeList();
    session.List.ResetLap();
    BackgroundSave saver;
    std::int32_t next = 1;
    for (auto _ : state) {
        if (state.range(0) == 1 && !saver.Running()) {
            state.PauseTiming();
            session.List.SetUnshownCount(session.List.UnshownCount());
            saver.Start(session);
            state.ResumeTiming();
        }
        session.List.MarkShown(next++);
        benchmark::DoNotOptimize(session.List.PickRandomEntry(1 + next % 1000));
        if (state.range(0) == 1 && saver.Running() && saver.Collect(session)) {
            // the save ended: the next iteration starts another
        }
    }
    saver.Wait();
    std::filesystem::remove(session.ListFilePath);
}

BENCHMARK(BM_BackgroundSaveStart)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);
BENCHMARK(BM_BackgroundSaveMergingAnother)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(8);
BENCHMARK(BM_KeyStepOnTheList)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SaveList)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadList)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace korvane

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--save") == 0) {
        return korvane::WriteListFile(argv[2], korvane::MakeList()).ok() ? 0 : 1;
    }
    if (argc == 3 && std::strcmp(argv[1], "--load") == 0) {
        korvane::PictureList list;
        return korvane::ReadListFile(argv[2], list).ok() ? 0 : 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
