// A short notice sound that never waits: the window system's beep, or the BEL byte on standard
// error where there is no window system that can sound.
#pragma once

void playNoticeSound();
