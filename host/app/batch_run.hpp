// One batch session from the command line to the exit status.
#pragma once

#include "host/app/batch_options.hpp"

namespace host {

int runBatch(const BatchOptions &options, const std::string &defaultPluginDir);

} // namespace host
