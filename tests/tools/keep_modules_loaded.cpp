// Test helper, preloaded into sanitized test runs: makes dlclose a no-op.
//
// The GL driver is a library loaded at run time, and at exit it is unloaded again, before
// LeakSanitizer looks. Its memory still in use then looks leaked, and with the library gone
// the report cannot even say whose it was. Kept loaded, the driver's live memory stays
// reachable from its own globals, and what LeakSanitizer reports is a real leak.
extern "C" int dlclose(void* /*handle*/)
{
    return 0;
}
