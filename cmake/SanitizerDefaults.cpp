// Linked into every test program of a QUILLBOX_SANITIZE build: the sanitizers' settings, built in so that
// ctest, a test started by hand and a test run as another user (cmake/run-unprivileged.sh) all behave alike.
// Variables such as ASAN_OPTIONS in the environment still override them.

extern "C" {

const char* __asan_default_options()
{
    return "detect_leaks=1:detect_stack_use_after_return=1:strict_string_checks=1:"
           "check_initialization_order=1:strict_init_order=1";
}

const char* __ubsan_default_options()
{
    return "print_stacktrace=1:halt_on_error=1";
}

// Allocations that Qt and the libraries under it keep until the process ends (font and platform caches,
// plugin registries) are not leaks of ours; everything allocated by our own code is still reported.
const char* __lsan_default_suppressions()
{
    return "leak:libQt6Core.so\n"
           "leak:libQt6Gui.so\n"
           "leak:libQt6Widgets.so\n"
           "leak:libfontconfig.so\n"
           "leak:libglib-2.0.so\n"
           "leak:libdbus-1.so\n";
}

} // extern "C"
