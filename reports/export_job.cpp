/*
 * Runs an export on its own thread and reports back on the thread of a context object, through
 * queued calls. A Shared block, held by both the object and the thread, carries the cancel flag,
 * the page count and the callbacks, so queued calls stay valid after the object is gone.
 * Destroying the object cancels the work, waits for the thread and turns off any callbacks still
 * queued.
 */
#include "reports/export_job.h"

#include <QMetaObject>
#include <chrono>

namespace porutomu::reports {

struct BackgroundExport::Shared {
    std::atomic<bool> cancel{false};
    std::atomic<bool> running{true};
    // Cleared by the destructor: callbacks still queued then do nothing.
    std::atomic<bool> alive{true};
    // True while one progress call waits in the queue.
    std::atomic<bool> progressQueued{false};
    // The newest count, so a progress call that runs late shows the current page rather than the
    // page it was queued for.
    std::atomic<int> pagesDone{0};
    // Turns null when the context is destroyed, and nothing is posted to it after that.
    QPointer<QObject> context;
    std::function<void(int)> onProgress;
    std::function<void(const ExportStatus&)> onFinished;
};

BackgroundExport::BackgroundExport(QObject* context, Work work, std::function<void(int)> onProgress,
                                   std::function<void(const ExportStatus&)> onFinished)
    : m_shared(std::make_shared<Shared>())
{
    m_shared->context = context;
    m_shared->onProgress = std::move(onProgress);
    m_shared->onFinished = std::move(onFinished);
    // The thread starts at once; capturing shared by value keeps the block alive for as long as
    // the thread and its queued calls run.
    m_thread = std::thread([shared = m_shared, work = std::move(work)] {
        ExportControl control;
        control.cancel = &shared->cancel;
        // Called on the worker thread. If 50 pages finish fast, the first queues a call and the
        // rest only store their count; the queued call then shows, say, 37 and clears the flag.
        control.pageDone = [&shared](int pages) {
            shared->pagesDone.store(pages);
            // One queued report at a time: a fast run does not flood the event loop.
            if (shared->progressQueued.exchange(true))
                return;
            QObject* target = shared->context.data();
            if (!target)
                return;
            QMetaObject::invokeMethod(
                target,
                [shared] {
                    // Cleared before the count is read, so a page finished after this point queues
                    // a new call.
                    shared->progressQueued.store(false);
                    if (shared->alive.load() && shared->onProgress)
                        shared->onProgress(shared->pagesDone.load());
                },
                Qt::QueuedConnection);
        };
        const ExportStatus status = work(control);
        // Set before onFinished is queued, so running() is already false inside onFinished.
        shared->running.store(false);
        // With the context gone, no finished callback is delivered.
        if (QObject* target = shared->context.data()) {
            QMetaObject::invokeMethod(
                target,
                [shared, status] {
                    if (shared->alive.load() && shared->onFinished)
                        shared->onFinished(status);
                },
                Qt::QueuedConnection);
        }
    });
}

BackgroundExport::~BackgroundExport()
{
    // alive is cleared first so calls already queued do nothing. The join then waits until the
    // work notices cancel and returns.
    m_shared->alive.store(false);
    m_shared->cancel.store(true);
    if (m_thread.joinable())
        m_thread.join();
}

void BackgroundExport::cancel() { m_shared->cancel.store(true); }

bool BackgroundExport::running() const { return m_shared->running.load(); }

}  // namespace porutomu::reports
