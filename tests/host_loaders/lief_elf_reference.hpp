// The ELF loader's former reading of a file through LIEF, to compare the loader with.
#pragma once

#include "host/loaders/image.hpp"

#include <string>

namespace testing_support {

host::LoadedImage liefReferenceLoad(const std::string &path, const host::LoadOptions &options);

} // namespace testing_support
