// Writes the fuzz target's seeds (the hostile corpus and sound pictures) under their own names,
// with what loading each must give, for another build of the imaging module to be tried on them
// (hostile_check, under Wine).
//   hostile_write DIR      DIR/outcomes.txt: one "NAME<TAB>OUTCOME" line a file
#include <QGuiApplication>
#include <cstdio>
#include <fstream>
#include <string>

#include "support/hostile_corpus.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: hostile_write DIR\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const std::string folder = argv[1];
    std::ofstream outcomes(folder + "/outcomes.txt", std::ios::binary);
    for (const auto& file : korvane::testing::SeedFiles()) {
        std::ofstream(folder + "/" + file.name, std::ios::binary)
            .write(reinterpret_cast<const char*>(file.bytes.data()),
                   static_cast<std::streamsize>(file.bytes.size()));
        outcomes << file.name << '\t' << file.outcome << '\n';
    }
    return outcomes ? 0 : 1;
}
