// An export or print run on a thread of its own, so that the window keeps
// answering: progress and the outcome come back through the event loop of
// `context`'s thread; cancel() asks the run to stop at the next band.
#pragma once

#include <QObject>
#include <QPointer>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "reports/export/export.h"

namespace porutomu::reports {

class BackgroundExport {
public:
    using Work = std::function<ExportStatus(const ExportControl& control)>;
    // `onProgress` gets the pages done so far, at most ten times a second;
    // `onFinished` gets the outcome once. Both run on `context`'s thread,
    // and not at all once `context` or this object is gone.
    BackgroundExport(QObject* context, Work work, std::function<void(int pagesDone)> onProgress,
                     std::function<void(const ExportStatus&)> onFinished);
    // Cancels the run and waits for it.
    ~BackgroundExport();
    BackgroundExport(const BackgroundExport&) = delete;
    BackgroundExport& operator=(const BackgroundExport&) = delete;

    void cancel();
    bool running() const;
    // The last page the run has finished (the page number handed to
    // pageDone), or 0; once the run has ended, its last page.
    int pagesDone() const;

private:
    struct Shared;
    std::shared_ptr<Shared> m_shared;
    std::thread m_thread;
};

}  // namespace porutomu::reports
