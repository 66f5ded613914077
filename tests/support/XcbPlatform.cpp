// Linked into the test executables whose cases need real X11 windows (run under Xvfb); the others
// run on the offscreen platform. A symbol rather than a CTest environment entry, so that running
// such an executable by hand behaves as under CTest.
extern "C" const char *const TbTestPlatform = "xcb";
