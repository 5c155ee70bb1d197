// Setting rulesPath: the default rules file beside the plug-in, or a file the user picked.
#pragma once

// Stores a UTF-8 path in rulesPath. A path that does not fit (259 bytes at most, so that its
// UTF-8 copies fit too) or is not valid UTF-8 is refused with a message and rulesPath kept.
// Writes rulesPath.
bool setRulesPath(const char *path);

// rulesPath = the plug-in's folder + "/quarry_rules/default.yar". False, with a message, when
// the plug-in's own path is unknown or the result does not fit. Writes rulesPath.
bool setDefaultRulesPath();
