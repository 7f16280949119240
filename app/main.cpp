/*
 * Passes the arguments on unchanged; korvane::Main's answer becomes the exit status.
 */
#include "app/startup.h"

int main(int argc, char** argv) {
    return korvane::Main(argc, argv);
}
