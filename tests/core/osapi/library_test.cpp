// Shared libraries: open, symbol lookup, close.
#include <cmath>

#include "osapi/osapi_heap.h"
#include "osapi/osapi_library.h"
#include "test_support.h"

namespace {

// Opens shared libraries, finds symbols in them by name and closes them again, using the C math
// library and the core itself. A handle from open serves the look-ups until close, which returns
// 0; failed opens and look-ups give null, and closing null gives -1.
TEST(Library, OpensLooksUpAndCloses)
{
    VOXOsapiLibrary *libm = VOXOsapiLibrary_open("libm.so.6", VOX_OSAPI_LIBRARY_MODE_NOW);
    ASSERT_NE(nullptr, libm);
    using CosFn = double (*)(double);
    auto cosine = reinterpret_cast<CosFn>(VOXOsapiLibrary_getSymbolAddress(libm, "cos"));
    ASSERT_NE(nullptr, cosine);
    EXPECT_DOUBLE_EQ(1.0, cosine(0.0));
    EXPECT_EQ(nullptr, VOXOsapiLibrary_getSymbolAddress(libm, "no_such_symbol_here"));
    EXPECT_EQ(0, VOXOsapiLibrary_close(libm));
}

// A name without prefix or suffix is completed with lib in front and .so behind.
TEST(Library, ABareNameIsAlsoTriedAsLibNameSo)
{
    // The core itself, by its bare name, global as a plug-in suite would open it.
    VOXOsapiLibrary *core = VOXOsapiLibrary_open("daduvoriraz", VOX_OSAPI_LIBRARY_MODE_NOW | VOX_OSAPI_LIBRARY_MODE_GLOBAL);
    ASSERT_NE(nullptr, core);
    // Equal addresses show that the handle refers to the core already loaded in this process, not
    // to a second copy.
    EXPECT_EQ(reinterpret_cast<void *>(&VOXOsapiHeap_getLiveBlockCount),
              VOXOsapiLibrary_getSymbolAddress(core, "VOXOsapiHeap_getLiveBlockCount"));
    EXPECT_EQ(0, VOXOsapiLibrary_close(core));
    EXPECT_TRUE(VOXOsapiLibrary_isSharedLibrary());
}

TEST(Library, MissingLibrariesGiveNull)
{
    testsupport::LogCapture capture;
    EXPECT_EQ(nullptr, VOXOsapiLibrary_open("vox_no_such_library", VOX_OSAPI_LIBRARY_MODE_NOW));
    EXPECT_EQ(nullptr, VOXOsapiLibrary_open("/nonexistent/libx.so", VOX_OSAPI_LIBRARY_MODE_LAZY));
    EXPECT_EQ(nullptr, VOXOsapiLibrary_open(nullptr, 2));
    EXPECT_EQ(nullptr, VOXOsapiLibrary_getSymbolAddress(nullptr, "cos"));
    EXPECT_EQ(-1, VOXOsapiLibrary_close(nullptr));
}

}  // namespace
