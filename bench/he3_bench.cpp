// HE3 encode and decode throughput on a list-file block of 1,000,000 entries (258 MB) and on 16 MB
// of skewed text. MB/s is of uncompressed data.
//
//   build/bench/he3_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
//   build/bench/he3_bench --write-samples DIR    (the same bytes, for bench/he3_compare.sh)

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "storage/huffman.h"
#include "support/list_block.h"

namespace korvane {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Words drawn with Zipf-like weights: the byte statistics of prose.
Bytes SkewedText(std::size_t size) {
    // The fixed seed gives the same text on every run of one build, so results can be compared.
    std::mt19937 rng(11);
    std::vector<std::string> words;
    for (int i = 0; i < 2000; ++i) {
        std::string w;
        const int len = 1 + static_cast<int>(rng() % 9);
        // The distance from zero of a normal draw, cut to a whole number and capped at 25, indexes
        // the letters, so those at the front come most often: a draw of -9.6 gives index 9, 'd'.
        for (int k = 0; k < len; ++k)
            w.push_back(static_cast<char>("etaoinshrdlucmfwypvbgkjqxz"[std::min<unsigned>(
                25, static_cast<unsigned>(std::abs(std::normal_distribution<>(0, 7)(rng))))]));
        words.push_back(w);
    }
    std::vector<double> weights;
    // The first word weighs 1, the second 1/2 and the tenth 1/10, so a few words make up much of
    // the text.
    for (int i = 0; i < 2000; ++i)
        weights.push_back(1.0 / (i + 1));
    std::discrete_distribution<int> pick(weights.begin(), weights.end());
    Bytes text;
    // The last word starts at size - 1 at the latest and adds at most 9 letters and a separator,
    // ending at size + 9: the buffer never has to grow.
    text.reserve(size + 16);
    while (text.size() < size) {
        const std::string& w = words[static_cast<std::size_t>(pick(rng))];
        text.insert(text.end(), w.begin(), w.end());
        text.push_back(rng() % 12 == 0 ? '\n' : ' ');
    }
    text.resize(size);
    return text;
}

// Both samples are built on the first call, whichever is asked for, and kept until the process
// ends, so the references stay valid.
const Bytes& Sample(int which) {
    static const Bytes list = testing::ListLikeBlock(1'000'000);
    static const Bytes text = SkewedText(16u << 20);
    return which == 0 ? list : text;
}

const char* Name(int which) {
    return which == 0 ? "list" : "text";
}

void BM_Encode(benchmark::State& state) {
    const Bytes& input = Sample(static_cast<int>(state.range(0)));
    state.SetLabel(Name(static_cast<int>(state.range(0))));
    std::size_t out = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // EncodeByte replaces its input with the container, so each round needs a fresh copy, made
        // while the clock is stopped.
        Bytes bytes = input;
        state.ResumeTiming();
        clsHuffman().EncodeByte(bytes, static_cast<std::int32_t>(bytes.size()));
        out = bytes.size();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(input.size()));
    // Encoded size over original size: below 1 means the container is smaller.
    state.counters["ratio"] = static_cast<double>(out) / static_cast<double>(input.size());
}

// The sample's container, made once per sample.
const Bytes& Container(int which) {
    static Bytes containers[2];
    Bytes& c = containers[which];
    // An empty vector marks a container not made yet; which must be 0 or 1, as it indexes the
    // array.
    if (c.empty()) {
        c = Sample(which);
        clsHuffman().EncodeByte(c, static_cast<std::int32_t>(c.size()));
    }
    return c;
}

void BM_Decode(benchmark::State& state) {
    const int which = static_cast<int>(state.range(0));
    state.SetLabel(Name(which));
    for (auto _ : state) {
        state.PauseTiming();
        Bytes bytes = Container(which);
        state.ResumeTiming();
        clsHuffman().DecodeByte(bytes, static_cast<std::int32_t>(bytes.size()));
        // Keeps the compiler from dropping a decode whose result nothing else reads.
        benchmark::DoNotOptimize(bytes.data());
    }
    // Counts the decoded size, not the container's, so that the rate compares directly with
    // BM_Encode's.
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(Sample(which).size()));
}

// The callback only adds up the lengths of the pieces it is handed, so the benchmark collects no
// output of its own.
void BM_DecodeStream(benchmark::State& state) {
    const int which = static_cast<int>(state.range(0));
    state.SetLabel(Name(which));
    for (auto _ : state) {
        std::size_t total = 0;
        clsHuffman::DecodeStream(Container(which),
                                 [&](const std::uint8_t*, std::size_t n) { total += n; });
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(Sample(which).size()));
}

// Arguments 0 and 1 choose the list and the text sample. Rates are taken over wall-clock time, as
// the main thread's CPU time would miss work done on other threads.
BENCHMARK(BM_Encode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Decode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecodeStream)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

bool WriteSamples(const std::string& folder) {
    for (int which : {0, 1}) {
        std::ofstream out(folder + "/" + Name(which) + ".bin", std::ios::binary);
        const Bytes& b = Sample(which);
        out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
        // A file that could not be opened shows here too, since writing to it fails. The folder
        // must exist already, and a failure on the first sample leaves the second unwritten.
        if (!out)
            return false;
    }
    return true;
}

}  // namespace
}  // namespace korvane

int main(int argc, char** argv) {
    // Handled before the benchmark library sees the arguments, and only with exactly one folder
    // after the option; no benchmark runs then.
    if (argc == 3 && std::strcmp(argv[1], "--write-samples") == 0) {
        return korvane::WriteSamples(argv[2]) ? 0 : 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
