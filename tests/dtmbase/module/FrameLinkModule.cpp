// A module of the frame link's tests in place of the DTM's own library: only its folder matters.
extern "C" __attribute__((visibility("default"))) int FrameLinkModuleMarker() { return 1; }
