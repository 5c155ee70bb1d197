// What loading the module sets up before the host calls init, and its reverse at unload.
#include "plugin/console.hpp"
#include "plugin/run_end.hpp"
#include "plugin/shell.hpp"
#include "results/results.hpp"
#include "scan/scan.hpp"
#include "ui/resources.hpp"
#include "ui/task_progress.hpp"

#include <QEvent>

namespace {

struct LoadTimeSetup {
    LoadTimeSetup() {
        // No window messages here: a registered Qt event type stands in for it.
        taskbarButtonCreatedMessage = static_cast<unsigned int>(QEvent::registerEventType());
        registerResources();
        installReleaseSequence(term);
        segmentNameCache = std::make_unique<SegmentNameCache>();
        startClock();
    }
    ~LoadTimeSetup() {
        segmentNameCache.reset();
        matchList.qclear();
        unregisterResources();
        TaskProgress::end();
    }
};

const LoadTimeSetup loadTimeSetup;

} // namespace
