// Linked into every executable of the sanitized build only (EMBERLACE_SANITIZE): keeps every
// shared module that the process loads mapped until the process ends.
// HACK: freeglut closes the X display from an exit handler and Mesa then unloads its DRI
// driver, all before the leak checker runs. The driver's own per-process allocations are
// then reported from frames of an unmapped module, which no suppression can name. With the
// modules kept, tests/lsan.supp names the driver instead. Not for the normal build: there a
// module closes as usual.
extern "C" int dlclose(void*) { return 0; }
