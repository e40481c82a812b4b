// In the ThreadSanitizer build the test programs and the player name their own suppressions and
// stop at the first report, so a plain ctest run checks races exactly as tools/test does (a
// report ends the process with the sanitizer's status, which fails the test that ran it).
#ifdef QV_TSAN_SUPPRESSIONS
extern "C" const char* __tsan_default_options() {
    return "suppressions=" QV_TSAN_SUPPRESSIONS ":halt_on_error=1:second_deadlock_stack=1";
}
#endif
