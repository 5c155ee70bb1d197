// Loading a plug-in gives the kept plug-in, nothing for one whose init declines, or the one line
// that says why it was refused; a refused plug-in is never kept.
#include "host/kernel/face.hpp"
#include "host/kernel/plugins.hpp"
#include "tests/support/paths.hpp"
#include "tests/support/recording_face.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

const std::string PROBE = std::string(PROBE_PLUGIN_DIR) + "/probe64.so";

// The probe reads these when it is loaded, so each case sets them before it loads.
void probeEnvironment(const char *init, const char *version) {
    setenv("PROBE_INIT", init, 1);
    if (version)
        setenv("PROBE_VERSION", version, 1);
    else
        unsetenv("PROBE_VERSION");
}

TEST(PluginLoading, RefusalsSayWhyAndKeepNothing) {
    std::string notPlugin = testing_support::writeFile(testing_support::makeTempDir() + "/text64.so", "text");
    struct Case {
        std::string path;
        const char *version;
        std::string says;
    } cases[] = {
        {"/nonexistent/plugin64.so", nullptr,
         "quarry-host: cannot load the plug-in /nonexistent/plugin64.so: "},
        {notPlugin, nullptr, "quarry-host: cannot load the plug-in " + notPlugin + ": "},
        {PROBE, "699",
         "quarry-host: " + PROBE +
             ": plug-in interface version 699, this host speaks 700 and 900; "
             "not loaded"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        probeEnvironment("keep", c.version);
        testing_support::RecordingFace face;
        host::Plugins plugins(face);
        host::Result<host::Plugin *> loaded = plugins.load(c.path);
        ASSERT_FALSE(loaded);
        EXPECT_EQ(loaded.error().compare(0, c.says.size(), c.says), 0) << loaded.error();
        EXPECT_TRUE(plugins.loaded().empty());
    }
}

TEST(PluginLoading, KeptOrDeclinedByItsInit) {
    for (const char *init : {"keep", "skip"}) {
        SCOPED_TRACE(init);
        probeEnvironment(init, nullptr);
        testing_support::RecordingFace face;
        host::Plugins plugins(face);
        host::Result<host::Plugin *> loaded = plugins.load(PROBE);
        ASSERT_TRUE(loaded) << loaded.error();
        bool kept = std::string(init) == "keep";
        EXPECT_EQ(*loaded != nullptr, kept);
        ASSERT_EQ(plugins.loaded().size(), kept ? 1u : 0u);
        if (kept)
            EXPECT_EQ(plugins.find("Probe"), *loaded);
    }
}

} // namespace
