#include "host/loaders/loaders.hpp"
