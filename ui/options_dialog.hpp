// The options dialog shown at the start of every run.
#pragma once

// Runs the dialog modally; stores the three options on CONTINUE. True when the user cancelled.
bool showOptionsDialog();
