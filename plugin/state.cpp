/*
 * Gives the shared state its load-time values: no engine initialised, no rules, no icon, no list
 * window open.
 */
#include "plugin/state.hpp"

bool placeComments = true;
bool singleThreaded = false;
bool verboseMessages = false;

wchar16_t rulesPath[PATH_CAPACITY];
char rulesPathText[PATH_CAPACITY];
char rulesFolder[PATH_CAPACITY];

YR_COMPILER *ruleCompiler = nullptr;
YR_RULES *compiledRules = nullptr;
int engineStatus = -1;

int listIcon = 0;
bool resourcesLoaded = false;
bool matchListOpen = false;
