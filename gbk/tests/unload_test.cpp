// A host must be able to unload a module that used the converter (dlclose ends its server).
#include <dlfcn.h>
#include <gtest/gtest.h>

#ifndef GBK_PROBE_MODULE
#error "GBK_PROBE_MODULE must name the probe module's path"
#endif

TEST(Unload, ModuleThatConvertedTextCanBeUnloaded) {
    void *module = dlopen(GBK_PROBE_MODULE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    auto roundtrip = reinterpret_cast<int (*)()>(dlsym(module, "gbk_probe_roundtrip"));
    ASSERT_NE(roundtrip, nullptr);
    EXPECT_EQ(roundtrip(), 1);
    ASSERT_EQ(dlclose(module), 0);
    EXPECT_EQ(dlopen(GBK_PROBE_MODULE, RTLD_NOW | RTLD_NOLOAD), nullptr) << "the module stayed in memory";
}
