#pragma once
// The program's memory of each open: after the list is shown, a thread of
// its own reads what the open files hold, compares it with the store and
// remembers it there (one transaction); the change states then come to the
// records, and the list, the status bar and the Information page show them.
// Nothing of it delays the open.

#include "userdata/changes.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

class CWayfoldDoc;

class CChangesWatch : public QObject
{
    Q_OBJECT
public:
    // `storePath`: the user's store. With `bWritable` false its problem was
    // already said: nothing is remembered, and nothing more is said.
    CChangesWatch(CWayfoldDoc* pDoc, const QString& storePath, bool bWritable,
                  QObject* parent = nullptr);
    ~CChangesWatch() override;

    // After every open, once the list is shown: compares the open files with
    // the store and remembers them, off the GUI thread. A comparison still
    // running for an earlier set is followed by this one.
    void DocumentOpened();
    // The status bar's text: "Since 26 Dec 2026: 12 new, ..."; "Changes are
    // not remembered" once remembering is off; empty before the first
    // comparison (and for no caches).
    QString StatusText() const;
    // The codes the previous copies of the open queries held and these lack.
    const std::vector<CGoneFile>& Gone() const { return m_result.gone; }
    bool Remembering() const { return m_bRemember; }
    // Waits until no comparison runs and its result is applied; false after
    // `timeoutMs`. For tests and benchmarks.
    bool WaitUntilDone(int timeoutMs);
    // How long the last job took for its parts, in ms: reading the files,
    // comparing, remembering.
    struct Timings
    {
        qint64 nRead = 0;
        qint64 nCompare = 0;
        qint64 nRemember = 0;
    };
    const Timings& LastTimings() const { return m_timings; }
    // One comparison, handed to its thread and back.
    struct Job;

signals:
    // The records of the document have their states (or lost them).
    void changesApplied();

private:
    void Start();
    void Finish(const std::shared_ptr<Job>& job);

    CWayfoldDoc* m_pDoc;
    QString m_strStorePath;
    bool m_bRemember;
    bool m_bRunning = false;
    bool m_bPending = false;
    std::thread m_thread;
    CChangesResult m_result;
    Timings m_timings;
};
