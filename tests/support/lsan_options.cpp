// In sanitizer builds the test programs name their own leak suppressions, so a plain ctest run
// checks leaks exactly as tools/test does.
#ifdef QV_LSAN_SUPPRESSIONS
extern "C" const char* __lsan_default_options() {
    return "suppressions=" QV_LSAN_SUPPRESSIONS ":print_suppressions=0";
}
#endif
