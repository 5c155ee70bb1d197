// The plug-ins of this host's flavour: loaded from a folder, initialised, run, terminated.
#pragma once

#include "host/kernel/result.hpp"
#include "sdk/plugin.hpp"

#include <memory>
#include <string>
#include <vector>

namespace host {

class Face;

struct DlCloser {
    void operator()(void *handle) const;
};

struct Plugin {
    std::string path;
    std::unique_ptr<void, DlCloser> handle;
    plugin_t *descriptor;
};

class Plugins {
public:
    explicit Plugins(Face &face) : face_(face) {}
    ~Plugins() { unloadAll(); }

    // The 64-bit host takes the files whose names end in "64.so", the 32-bit host the other ".so"
    // files. Refusals are told through the face.
    void loadFolder(const std::string &dir);
    // Keeps the plug-in when its descriptor and init agree: the kept plug-in, null when its init
    // asked to be skipped, or why it cannot be loaded.
    Result<Plugin *> load(const std::string &path);
    Plugin *find(const std::string &wantedName);
    const std::vector<Plugin> &loaded() const { return plugins_; }
    Plugin *at(size_t n) { return n < plugins_.size() ? &plugins_[n] : nullptr; }
    // term() of each plug-in, then unloading, last loaded first.
    void unloadAll();

private:
    Face &face_;
    std::vector<Plugin> plugins_;
};

// True when the host of this flavour loads the file.
bool isPluginOfThisFlavour(const std::string &fileName);

} // namespace host
