// The actions of the test plug-in's run.
#pragma once

#include <string>

namespace probe {

void perform(const std::string &actions, int run);

} // namespace probe
