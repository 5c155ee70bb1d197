// One batch session from the command line to the exit status.
#pragma once

#include "host/app/batch_options.hpp"
#include "host/kernel/session.hpp"

namespace host {

// What the command line says about the input and its database.
OpenOptions openOptions(const BatchOptions &options);

// Loads the input before the Qt application exists, so that bad input ends with one line.
int runBatch(const BatchOptions &options, const std::string &defaultPluginDir, int &argc, char **argv);

} // namespace host
