// The engine's error codes by name.
#pragma once

// Name of an engine error code; "UNKNOWN" for codes without one. Never null.
const char *engineErrorName(int code);
