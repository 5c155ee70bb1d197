// Work held back until the current run ends. The host handles its events while a run scans, so
// a request made from one of them (a list window closed, say) must not touch what the running
// jobs read; it waits here and the run carries it out when it ends.
#pragma once

// Marks a run as under way for its lifetime. Its end runs the work queued meanwhile, in the
// order it was queued.
class RunUnderWay {
public:
    RunUnderWay();
    ~RunUnderWay();
    RunUnderWay(const RunUnderWay &) = delete;
    RunUnderWay &operator=(const RunUnderWay &) = delete;
};

// Outside a run, runs work at once; during one, queues it for the run's end.
void whenRunEnds(void (*work)());

// The release sequence (term), which the shell installs at load. The layers below the shell ask
// for it through requestRelease instead of calling up.
void installReleaseSequence(void (*release)());

// Runs the installed release sequence; nothing when none is installed.
void requestRelease();
