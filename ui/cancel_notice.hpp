// What the host's main window shows while a cancelled scan waits for its running segment
// scans: "Canceling scan..." in the status bar and the busy cursor, for the notice's lifetime.
#pragma once

class CancelNotice {
public:
    CancelNotice();
    ~CancelNotice();
    CancelNotice(const CancelNotice &) = delete;
    CancelNotice &operator=(const CancelNotice &) = delete;
};
