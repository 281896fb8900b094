#include "app/documentloader.h"

#include "common/textformat.h"
#include "common/uiservices.h"
#include "document/wayfolddoc.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QProgressDialog>
#include <QSet>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <memory>
#include <utility>
#include <vector>

namespace {

// What a worker makes: the document and the messages it would have shown,
// and where it is, for the progress window.
struct LoadJob
{
    CWayfoldDoc doc;
    CMessageRecorder messages;
    std::atomic<bool> cancelled{false};
    QMutex mutex;
    int nIndex = 0; // guarded by the mutex, as the path
    QString strPath;
    bool bOpened = false;
};

QList<QPointer<QThread>>& PendingThreads()
{
    static QList<QPointer<QThread>> threads;
    return threads;
}

} // namespace

QString LoadProgressText(const QString& strPath, int nIndex, int nCount)
{
    const QFileInfo info(strPath);
    const qint64 size = info.size();
    QString sizeText;
    if (size < 1024)
        sizeText = CFormat("%lld bytes", static_cast<long long>(size));
    else if (size < 1024 * 1024)
        sizeText = CFormat("%.1f KB", double(size) / 1024.0);
    else
        sizeText = CFormat("%.1f MB", double(size) / (1024.0 * 1024.0));
    QString text = QStringLiteral("Opening ") + PrintableName(info.fileName()) +
                   QStringLiteral(" (") + sizeText + u')';
    if (nCount > 1)
        text += CFormat(", %d of %d", nIndex + 1, nCount);
    return text + QStringLiteral("...");
}

LoadOutcome LoadDocumentOffThread(CWayfoldDoc& target, const QString& strPath, QWidget* parent,
                                  const DocumentLoad& load)
{
    return LoadDocumentsOffThread(target, QStringList{strPath}, false, parent, load);
}

LoadOutcome LoadDocumentsOffThread(CWayfoldDoc& target, const QStringList& pathsIn, bool bAdd,
                                   QWidget* parent, const DocumentLoad& load)
{
    // A file named twice, or open already when adding, is read once.
    QStringList paths;
    {
        QSet<QString> seen;
        // A file that failed before is tried again.
        for (int i = 0; bAdd && i < target.SourceCount(); ++i)
            if (!target.Source(i).Failed())
                seen.insert(CWayfoldDoc::SourceKey(target.Source(i).strPath));
        for (const QString& path : pathsIn) {
            const QString key = CWayfoldDoc::SourceKey(path);
            if (!seen.contains(key)) {
                seen.insert(key);
                paths << path;
            }
        }
    }
    // Adding only files that are open already changes nothing, as an open
    // that read nothing.
    if (paths.isEmpty())
        return LoadOutcome::Failed;

    auto job = std::make_shared<LoadJob>();
    job->strPath = paths.constFirst();
    // The thread's function holds the job: a cancelled load keeps it until the
    // thread object goes, which frees the document it made.
    QThread* thread = QThread::create([job, load, paths] {
        // Nothing of the worker may reach a widget: its messages are kept.
        const CThreadUiServices route(&job->messages);
        const SourceProgress progress = [&](int index, int, const QString& path) {
            const QMutexLocker lock(&job->mutex);
            job->nIndex = index;
            job->strPath = path;
            return !job->cancelled.load();
        };
        if (!load) {
            job->bOpened = job->doc.OpenFiles(paths, true, progress);
            return;
        }
        // A load of its own for each file, put together at the end.
        std::vector<CWayfoldDoc> parts(size_t(paths.size()));
        for (qsizetype i = 0; i < paths.size() && progress(int(i), int(paths.size()), paths[i]);
             ++i)
            job->bOpened = load(parts[size_t(i)], paths[i]) || job->bOpened;
        if (parts.size() == 1) {
            job->doc = std::move(parts.front());
            return;
        }
        for (CWayfoldDoc& part : parts)
            job->doc.AppendSources(std::move(part));
    });
    const QPointer<QThread> guard(thread);
    PendingThreads().append(thread);
    QObject::connect(thread, &QThread::finished, thread, [thread] {
        PendingThreads().removeAll(thread);
        thread->deleteLater();
    });

    bool finished = false;
    QEventLoop loop;
    QObject::connect(thread, &QThread::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    thread->start();

    // A quick load shows nothing; until the progress window is up the user's
    // input waits, as it would for a load on this thread.
    QTimer delay;
    delay.setSingleShot(true);
    QObject::connect(&delay, &QTimer::timeout, &loop, &QEventLoop::quit);
    delay.start(kProgressDelayMs);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (!finished) {
        const auto where = [&] {
            const QMutexLocker lock(&job->mutex);
            return std::make_pair(job->nIndex, job->strPath);
        };
        const auto [index, path] = where();
        const int count = int(paths.size());
        QProgressDialog progress(LoadProgressText(path, index, count), QStringLiteral("Cancel"), 0,
                                 count > 1 ? count : 0, parent);
        progress.setObjectName(QStringLiteral("loadProgress"));
        progress.setWindowTitle(QStringLiteral("Wayfold"));
        progress.setWindowModality(Qt::ApplicationModal);
        progress.setAutoClose(false);
        progress.setAutoReset(false);
        progress.setMinimumDuration(0);
        if (count > 1)
            progress.setValue(index);
        // The worker says where it is; the window follows a few times a second.
        QTimer follow;
        QObject::connect(&follow, &QTimer::timeout, &progress, [&] {
            const auto [nowIndex, nowPath] = where();
            progress.setLabelText(LoadProgressText(nowPath, nowIndex, count));
            if (count > 1)
                progress.setValue(nowIndex);
        });
        if (count > 1)
            follow.start(100);
        // The files not begun yet are not read at all, from the click on.
        QObject::connect(&progress, &QProgressDialog::canceled, &loop, [&] {
            job->cancelled = true;
            loop.quit();
        });
        progress.show();
        // Setting the bar's value runs the events: the load may have ended
        // already, and its quit would find no loop to end.
        if (!finished && !progress.wasCanceled())
            loop.exec();
        if (!finished) {
            job->cancelled = true;
            return LoadOutcome::Cancelled;
        }
    }
    // The thread has said it is finished; it may even be gone already.
    if (guard)
        guard->wait();
    if (job->bOpened && bAdd)
        target.AppendSources(std::move(job->doc));
    else if (job->bOpened)
        target = std::move(job->doc);
    for (const QString& message : std::as_const(job->messages.messages))
        UiServices().ShowMessage(message);
    return job->bOpened ? LoadOutcome::Opened : LoadOutcome::Failed;
}

int PendingDocumentLoads()
{
    int running = 0;
    for (const QPointer<QThread>& thread : std::as_const(PendingThreads()))
        if (thread && thread->isRunning())
            ++running;
    return running;
}

bool WaitForPendingDocumentLoads(int timeoutMs)
{
    const QDeadlineTimer deadline =
        timeoutMs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(timeoutMs);
    const QList<QPointer<QThread>> threads = PendingThreads();
    for (const QPointer<QThread>& thread : threads)
        if (thread && !thread->wait(deadline))
            return false;
    return true;
}
