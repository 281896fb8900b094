#include "app/documentloader.h"

#include "common/textformat.h"
#include "common/uiservices.h"
#include "document/wayfolddoc.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QList>
#include <QPointer>
#include <QProgressDialog>
#include <QThread>
#include <QTimer>

#include <memory>

namespace {

// What a worker makes: the document and the messages it would have shown.
struct LoadJob
{
    CWayfoldDoc doc;
    RecordingUiServices messages;
    bool bOpened = false;
};

QList<QPointer<QThread>>& PendingThreads()
{
    static QList<QPointer<QThread>> threads;
    return threads;
}

} // namespace

QString LoadProgressText(const QString& strPath)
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
    return QStringLiteral("Opening ") + PrintableName(info.fileName()) + QStringLiteral(" (") +
           sizeText + QStringLiteral(")...");
}

LoadOutcome LoadDocumentOffThread(CWayfoldDoc& target, const QString& strPath, QWidget* parent,
                                  const DocumentLoad& load)
{
    auto job = std::make_shared<LoadJob>();
    const DocumentLoad work = load ? load : [](CWayfoldDoc& doc, const QString& path) {
        return doc.OnOpenDocument(path);
    };
    // The thread's function holds the job: a cancelled load keeps it until the
    // thread object goes, which frees the document it made.
    QThread* thread = QThread::create([job, work, strPath] {
        // Nothing of the worker may reach a widget: its messages are kept.
        const CThreadUiServices route(&job->messages);
        job->bOpened = work(job->doc, strPath);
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
        QProgressDialog progress(LoadProgressText(strPath), QStringLiteral("Cancel"), 0, 0, parent);
        progress.setObjectName(QStringLiteral("loadProgress"));
        progress.setWindowTitle(QStringLiteral("Wayfold"));
        progress.setWindowModality(Qt::ApplicationModal);
        progress.setAutoClose(false);
        progress.setAutoReset(false);
        progress.setMinimumDuration(0);
        QObject::connect(&progress, &QProgressDialog::canceled, &loop, &QEventLoop::quit);
        progress.show();
        loop.exec();
        if (!finished)
            return LoadOutcome::Cancelled;
    }
    // The thread has said it is finished; it may even be gone already.
    if (guard)
        guard->wait();
    if (job->bOpened)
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
