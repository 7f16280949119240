// A component library whose factory makes no object: the program must not start with it.
namespace korvane::imaging {
class IGflAx;
}

extern "C" __attribute__((visibility("default"))) korvane::imaging::IGflAx* KorvaneCreateGflAx() {
    return nullptr;
}
