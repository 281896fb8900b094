#pragma once
// The open of files off the GUI thread, so that the windows keep repainting
// while a large file or archive loads. The files are loaded into a document
// of their own; only a finished load replaces the shown document, or is added
// to it. A load that takes longer than kProgressDelayMs shows a progress
// window with the name and size of the file being read (and which of how
// many) and a Cancel button; Cancel returns at once and leaves the shown
// document as it was, and the abandoned load is freed when its thread is
// done with it.

#include <QString>
#include <QStringList>

#include <functional>

class CWayfoldDoc;
class QWidget;

// How the worker loads: the document's open by default, true when it opened
// the file. Tests put in a load that waits for them.
using DocumentLoad = std::function<bool(CWayfoldDoc& doc, const QString& strPath)>;

enum class LoadOutcome
{
    Opened,    // the loaded document replaced the shown one
    Failed,    // the file could not be read; the shown document is as it was
    Cancelled, // the user gave up waiting; the shown document is as it was
};

constexpr int kProgressDelayMs = 500;

// Loads `strPath` into a new document on a worker thread, while the GUI
// thread keeps handling events (user input only once the progress window is
// up, and then only for it). When the file opened, `target` is replaced by
// the loaded document; the messages the load asked to show (such as "Load
// failed: ...") are shown, in order, on this thread, whether it opened or
// failed. After Cancel nothing is shown and `target` is untouched. `parent`
// owns the progress window.
LoadOutcome LoadDocumentOffThread(CWayfoldDoc& target, const QString& strPath, QWidget* parent,
                                  const DocumentLoad& load = DocumentLoad());
// The same for a set of files, in their order: they replace `target`, or
// with `bAdd` are added after its sources (files open there already are
// left out). Opened when any of them was read; a set of which none was read
// leaves `target` as it was, as a cancelled one does.
LoadOutcome LoadDocumentsOffThread(CWayfoldDoc& target, const QStringList& paths, bool bAdd,
                                   QWidget* parent, const DocumentLoad& load = DocumentLoad());

// Loads that were cancelled and are still running.
int PendingDocumentLoads();
// Waits until every cancelled load has ended, at most `timeoutMs` when it is
// not negative; false when one is still running after that.
bool WaitForPendingDocumentLoads(int timeoutMs = -1);

// The progress window's text: "Opening NAME (SIZE)..." with the size in
// bytes, KB or MB; for file `nIndex` (from 0) of a set of `nCount` files,
// "Opening NAME (SIZE), 2 of 5...".
QString LoadProgressText(const QString& strPath, int nIndex = 0, int nCount = 1);
