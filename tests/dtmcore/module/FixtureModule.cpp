// A module of the core's tests in place of the DTM's own library: only its folder matters.
extern "C" __attribute__((visibility("default"))) int DtmCoreFixtureModuleMarker() { return 1; }
