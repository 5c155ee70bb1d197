#include "host/loaders/loaders.hpp"

namespace host {

LoadedImage loadElf(const std::string &path, const FileBytes &, const LoadOptions &) {
    throw LoadError(path + ": this format is not supported yet");
}

} // namespace host
