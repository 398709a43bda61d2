// Leak checking of the sanitizer build for these tests: the checker of this toolchain crashes
// walking the main thread's thread-local block once the driver manager has looked up names the
// Unicode driver does not export. It checks the heap without that block, where only the loader's
// own error text is then held.
extern "C" const char* __lsan_default_options() { return "use_tls=0"; }
extern "C" const char* __lsan_default_suppressions() { return "leak:_dlerror_run\n"; }
