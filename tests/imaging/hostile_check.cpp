// Loads each file hostile_write wrote with the imaging module of this build, as the viewer shows a
// picture (in full and as a thumbnail, resized, made true colour, taken out), and checks that each
// gives its picture or its own failure, and that the process stayed within the module's memory
// budget. Exit status 1 on any fault.
//   hostile_check DIR [MODULE]     (MODULE: the imaging module's file, where not the build's)
#include <cstdio>
#include <fstream>
#include <string>

#include "support/component.h"
#include "support/peak_memory.h"
#include "support/shown_outcome.h"

namespace {

using namespace korvane;

// Whether path gives its outcome, in full and as a thumbnail; got: what it gave last.
bool Check(imaging::IGflAx& gfl, const std::string& path, const std::string& outcome,
           std::string& got) {
    for (const bool thumbnail : {false, true}) {
        const imaging::Result shown = testing::ShownAsTheViewerDoes(gfl, path, thumbnail);
        got = shown.ok() ? "a picture" : shown.description;
        if (!testing::GivesOutcome(shown, outcome))
            return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: hostile_check DIR [MODULE]\n");
        return 2;
    }
    const std::string folder = argv[1];
    std::ifstream outcomes(folder + "/outcomes.txt", std::ios::binary);
    if (!outcomes) {
        std::fprintf(stderr, "hostile_check: no %s/outcomes.txt\n", folder.c_str());
        return 2;
    }
    testing::TestComponent gfl(argc == 3 ? argv[2] : KORVANE_GRAPH_MODULE);
    int files = 0, faults = 0;
    for (std::string line; std::getline(outcomes, line);) {
        const auto tab = line.find('\t');
        if (tab == std::string::npos)
            continue;
        const std::string name = line.substr(0, tab), outcome = line.substr(tab + 1);
        std::string got;
        ++files;
        if (!Check(*gfl.operator->(), folder + "/" + name, outcome, got)) {
            ++faults;
            std::printf("FAULT %s: %s (expected %s)\n", name.c_str(), got.c_str(),
                        outcome.empty() ? "a picture" : outcome.c_str());
        }
    }
    // The budget: no file takes the viewer past about 1.2 GB.
    const double peak = static_cast<double>(testing::PeakMemoryKiB()) / 1024;
    std::printf("hostile_check: %d files, %d faults, peak %.0f MB\n", files, faults, peak);
    return faults == 0 && files > 0 && peak < 1200 ? 0 : 1;
}
