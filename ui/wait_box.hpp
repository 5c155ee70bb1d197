// The wait box: a window-modal progress box over the host's main window during a long
// operation on the user-interface thread, with a cheap, at most every 100 ms, cancel poll.
#pragma once

namespace WaitBox {

// Creates and arms the box (invisible for its first 2,000 ms). Null or empty: not set.
// No effect while a box is showing.
void show(const char *title, const char *label, const char *styleSheet, const char *icon);
// Ends the taskbar progress, closes and deletes the box; no effect without one.
void hide();
// Progress 0..100, or -1 for busy mode. Does work only when a box is showing and an update is
// due. True when the user cancelled.
bool updateAndPoll(int progress);
// Cheap: reads one flag.
bool isUpdateDue();
// A box is showing and has not been cancelled.
bool isShowing();
void setLabelText(const char *text);
// Processes the pending host user-interface events once; usable with or without a box.
void processIdaEvents();

} // namespace WaitBox
