// Preloaded ahead of the sanitizer runtimes into uninstrumented clients that load their modules
// with RTLD_DEEPBIND (PHP), which the sanitizer runtime refuses: the flag is dropped, nothing else.
#include <dlfcn.h>

extern "C" void* dlopen(const char* file, int mode) {
    using DlopenFunction = void* (*)(const char*, int);
    static DlopenFunction next = reinterpret_cast<DlopenFunction>(dlsym(RTLD_NEXT, "dlopen"));
    return next(file, mode & ~RTLD_DEEPBIND);
}
