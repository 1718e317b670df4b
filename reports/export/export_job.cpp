#include "reports/export/export_job.h"

#include <QMetaObject>
#include <chrono>

namespace porutomu::reports {
namespace {

// How often the window hears of the pages done: more is more than a person
// reads, and each report has the GUI thread measure the dialog's texts,
// which takes the font lock Qt shares between threads, the lock the worker
// takes for every text it lays out or draws.
constexpr auto kProgressInterval = std::chrono::milliseconds(100);

}  // namespace

struct BackgroundExport::Shared {
    std::atomic<bool> cancel{false};
    std::atomic<bool> running{true};
    // Cleared by the destructor: callbacks still queued then do nothing.
    std::atomic<bool> alive{true};
    std::atomic<bool> progressQueued{false};
    std::atomic<int> pagesDone{0};
    std::chrono::steady_clock::time_point lastProgress{};  // the worker's own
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
    m_thread = std::thread([shared = m_shared, work = std::move(work)] {
        ExportControl control;
        control.cancel = &shared->cancel;
        control.pageDone = [&shared](int pages) {
            shared->pagesDone.store(pages);
            const auto now = std::chrono::steady_clock::now();
            if (now - shared->lastProgress < kProgressInterval)
                return;
            // One queued report at a time: a slow event loop is not flooded either.
            if (shared->progressQueued.exchange(true))
                return;
            shared->lastProgress = now;
            QObject* target = shared->context.data();
            if (!target)
                return;
            QMetaObject::invokeMethod(
                target,
                [shared] {
                    shared->progressQueued.store(false);
                    if (shared->alive.load() && shared->onProgress)
                        shared->onProgress(shared->pagesDone.load());
                },
                Qt::QueuedConnection);
        };
        const ExportStatus status = work(control);
        shared->running.store(false);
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
    m_shared->alive.store(false);
    m_shared->cancel.store(true);
    if (m_thread.joinable())
        m_thread.join();
}

void BackgroundExport::cancel() { m_shared->cancel.store(true); }

bool BackgroundExport::running() const { return m_shared->running.load(); }

int BackgroundExport::pagesDone() const { return m_shared->pagesDone.load(); }

}  // namespace porutomu::reports
