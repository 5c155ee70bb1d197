// Progress of the wait box mirrored on the taskbar button of the host's main window.
// Best effort: any failure leaves the button without progress.
#pragma once

#include <cstdint>

using NativeWindow = std::uintptr_t; // a native window id, 0: none

// Id of the registered "TaskbarButtonCreated" message, set at plug-in load.
extern unsigned int taskbarButtonCreatedMessage;

namespace TaskProgress {

void start(NativeWindow window);
void end();
// Percent (at most 100); a negative value switches to the indeterminate state.
void setProgress(int percent);
void setTrackingWindow(NativeWindow window);

} // namespace TaskProgress
