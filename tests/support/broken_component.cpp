// A component library whose factory makes no object: the program must not start with it.
namespace korvane::imaging {
class IGflAx;
}

#ifdef _WIN32
#define KORVANE_MODULE_EXPORT extern "C" __declspec(dllexport)
#else
#define KORVANE_MODULE_EXPORT extern "C" __attribute__((visibility("default")))
#endif

KORVANE_MODULE_EXPORT korvane::imaging::IGflAx* KorvaneCreateGflAx() {
    return nullptr;
}
