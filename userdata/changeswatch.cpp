#include "userdata/changeswatch.h"

#include "common/uiservices.h"
#include "document/wayfolddoc.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QMetaObject>
#include <QThread>

struct CChangesWatch::Job
{
    quint64 nSerial = 0;
    QStringList paths;
    QString strStorePath;
    bool bRemember = false;
    // Out:
    std::vector<CSeenFile> files;
    CChangesResult result;
    CPreparedChanges prepared;
    QString strProblem; // why nothing was remembered; empty when it was
    Timings timings;
};

namespace {

// The job proper, on its own thread: its own open of the files (the shown
// document is the GUI thread's), its own connection to the store.
void RunJob(CChangesWatch::Job& job);

} // namespace

CChangesWatch::CChangesWatch(CWayfoldDoc* pDoc, const QString& storePath, bool bWritable,
                             QObject* parent)
    : QObject(parent), m_pDoc(pDoc), m_strStorePath(storePath), m_bRemember(bWritable)
{
}

CChangesWatch::~CChangesWatch()
{
    if (m_thread.joinable())
        m_thread.join();
}

void CChangesWatch::DocumentOpened()
{
    if (m_bRunning) {
        m_bPending = true;
        return;
    }
    Start();
}

void CChangesWatch::Start()
{
    if (m_thread.joinable())
        m_thread.join();
    auto job = std::make_shared<Job>();
    job->nSerial = m_pDoc->SetSerial();
    for (int i = 0; i < m_pDoc->SourceCount(); ++i)
        if (!m_pDoc->Source(i).Failed())
            job->paths << m_pDoc->Source(i).strPath;
    job->strStorePath = m_strStorePath;
    job->bRemember = m_bRemember;
    m_bRunning = true;
    m_bPending = false;
    m_thread = std::thread([this, job] {
        RunJob(*job);
        QMetaObject::invokeMethod(
            this, [this, job] { Finish(job); }, Qt::QueuedConnection);
    });
}

void CChangesWatch::Finish(const std::shared_ptr<Job>& job)
{
    m_bRunning = false;
    m_timings = job->timings;
    if (m_bRemember && !job->strProblem.isEmpty()) {
        // Said once; the list shows all the same, compared with what the
        // store could still be read for.
        m_bRemember = false;
        UiServices().ShowMessage(QStringLiteral("What the open files hold cannot be remembered: ") +
                                 job->strProblem +
                                 QStringLiteral(". Wayfold shows the list without remembering it "
                                                "until it is started again."));
    }
    if (job->nSerial == m_pDoc->SetSerial()) {
        m_result = std::move(job->result);
        if (!AdoptChanges(*m_pDoc, job->prepared))
            ApplyChanges(*m_pDoc, job->files, m_result);
        emit changesApplied();
    }
    if (m_bPending || job->nSerial != m_pDoc->SetSerial())
        Start();
}

QString CChangesWatch::StatusText() const
{
    const QString text = ChangesStatusText(m_result);
    if (m_bRemember)
        return text;
    return text.isEmpty() ? QStringLiteral("Changes are not remembered")
                          : text + QStringLiteral(" (not remembered)");
}

bool CChangesWatch::WaitUntilDone(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (m_bRunning) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

namespace {

void RunJob(CChangesWatch::Job& job)
{
    CMessageRecorder quiet;
    const CThreadUiServices onThisThread(&quiet);
    QElapsedTimer clock;
    clock.start();
    CWayfoldDoc doc;
    // Caches lie in the main files; their companions hold waypoints only.
    if (!job.paths.isEmpty())
        doc.OpenFiles(job.paths, false);
    job.files = SeenFiles(doc);
    const std::vector<CSeenFile>& files = job.files;
    job.timings.nRead = clock.restart();

    CUserStore store;
    if (job.bRemember) {
        if (!store.Open(job.strStorePath))
            job.strProblem = store.Problem();
    } else {
        store.OpenForReading(job.strStorePath);
    }
    // Without a store to read there is nothing to compare with: no states
    // rather than every cache "New".
    if (store.Readable())
        job.result = CompareWithStore(store, files);
    job.prepared = PrepareChanges(files, job.result);
    job.timings.nCompare = clock.restart();
    if (job.bRemember && job.strProblem.isEmpty()) {
        const qint64 now = CUserStore::Now();
        if (store.Remember(files, now) != StoreResult::Ok)
            job.strProblem = store.LastError();
        job.timings.nRemember = clock.restart();
        // Housekeeping, after the sighting is safe; a failure here loses
        // nothing and is said nowhere.
        store.PruneSightings(now);
    }
}

} // namespace
