/*
 * Opens shared libraries as plug-ins, keeps those whose descriptor and init agree, and ends them
 * in reverse order. loadFolder sorts the matching file names and hands each to load, which appends
 * to the shared list only after its last check; a return before that unloads the library through
 * the handle's deleter. unloadAll, which the destructor also runs, calls term while the library is
 * still mapped and then removes the entry.
 */
#include "host/kernel/plugins.hpp"

#include "host/kernel/face.hpp"

#include <algorithm>
#include <dirent.h>
#include <dlfcn.h>
#include <exception>

namespace host {

void DlCloser::operator()(void *handle) const {
    if (handle)
        dlclose(handle);
}

namespace {

// Plug-ins built against the published SDK carry its version; their descriptor is the same.
constexpr int kPublishedInterfaceVersion = 900;

bool endsWith(const std::string &s, const char *tail) {
    std::string t(tail);
    return s.size() >= t.size() && s.compare(s.size() - t.size(), t.size(), t) == 0;
}

// Rethrowing is how the type behind an exception_ptr is recovered; something thrown that does not
// derive from std::exception has no text to give.
std::string describe(std::exception_ptr e) {
    try {
        std::rethrow_exception(e);
    } catch (const std::exception &x) {
        return x.what();
    } catch (...) {
        return "unknown exception";
    }
}

} // namespace

bool isPluginOfThisFlavour(const std::string &fileName) {
#ifdef __EA64__
    return endsWith(fileName, "64.so");
#else
    // "graph64.so" ends in ".so" too, so the second test is what keeps it out of this host.
    return endsWith(fileName, ".so") && !endsWith(fileName, "64.so");
#endif
}

void Plugins::loadFolder(const std::string &dir) {
    std::vector<std::string> names;
    // A folder that cannot be opened counts as an empty one: no names and no notice.
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *e = readdir(d))
            if (isPluginOfThisFlavour(e->d_name))
                names.emplace_back(e->d_name);
        closedir(d);
    }
    // readdir gives names in no particular order. Sorting fixes the load order, and with it the
    // unload order and which plug-in find meets first.
    std::sort(names.begin(), names.end());
    for (const std::string &name : names)
        if (Result<Plugin *> loaded = load(dir + "/" + name); !loaded)
            face_.notice(loaded.error());
}

Result<Plugin *> Plugins::load(const std::string &path) {
    // RTLD_NOW makes an unresolved function fail here rather than at its first call. RTLD_LOCAL
    // keeps the libraries' symbols apart, as each exports the same name, PLUGIN.
    std::unique_ptr<void, DlCloser> handle(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL));
    if (!handle)
        return Failure{"quarry-host: cannot load the plug-in " + path + ": " + dlerror()};
    // The descriptor lies inside the library, so it is valid only as long as the handle stays
    // open.
    auto *descriptor = static_cast<plugin_t *>(dlsym(handle.get(), "PLUGIN"));
    if (!descriptor)
        return Failure{"quarry-host: " + path + " exports no PLUGIN descriptor; not loaded"};
    if (descriptor->version != IDP_INTERFACE_VERSION && descriptor->version != kPublishedInterfaceVersion)
        return Failure{"quarry-host: " + path + ": plug-in interface version " +
                       std::to_string(descriptor->version) + ", this host speaks " +
                       std::to_string(IDP_INTERFACE_VERSION) + " and " +
                       std::to_string(kPublishedInterfaceVersion) + "; not loaded"};
    if (!descriptor->init || !descriptor->run)
        return Failure{"quarry-host: " + path + ": the descriptor has no init or run function; not loaded"};
    plugmod_t *answer = PLUGIN_SKIP;
    try {
        answer = descriptor->init();
    } catch (...) {
        return Failure{"quarry-host: " + path + ": init failed: " + describe(std::current_exception())};
    }
    // A null pointer is still a value, so this Result is ok and loadFolder gives no notice; the
    // handle closes the library on return.
    if (answer == PLUGIN_SKIP)
        return nullptr;
    // Growing or shrinking the vector can end the life of Plugin pointers given out earlier, so
    // look them up again after a load.
    plugins_.push_back(Plugin{path, std::move(handle), descriptor});
    return &plugins_.back();
}

Plugin *Plugins::find(const std::string &wantedName) {
    for (Plugin &p : plugins_)
        if (p.descriptor->wanted_name && wantedName == p.descriptor->wanted_name)
            return &p;
    return nullptr;
}

void Plugins::unloadAll() {
    while (!plugins_.empty()) {
        Plugin &p = plugins_.back();
        // term is code in the library, so it must run before pop_back destroys the handle and
        // unmaps it.
        if (p.descriptor->term) {
            try {
                p.descriptor->term();
            } catch (...) {
                // Caught here so that one failing term does not stop the others from ending, and
                // because an exception leaving the destructor would terminate the host.
                face_.notice("quarry-host: " + p.path +
                             ": term failed: " + describe(std::current_exception()));
            }
        }
        plugins_.pop_back();
    }
}

} // namespace host
