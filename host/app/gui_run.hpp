// The window front end from the command line to the exit status.
#pragma once

#include "host/app/batch_options.hpp"

namespace host {

// Opens the main window, with INPUT loaded when one is given; returns when the window closes.
int runGui(const BatchOptions &options, const std::string &defaultPluginDir, int &argc, char **argv);

} // namespace host
