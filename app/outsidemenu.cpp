/*
 * Adds the commands that take the shown waypoints out of the window: GPX and PDF export, printing,
 * and keeping the pictures of their descriptions. AddOutsideCommands hangs them into the frame's
 * menus, and each handler asks the view for its shown records when it is triggered, so the current
 * filter decides what goes out. PDF and paper share PrintShown and differ only in the paged device
 * they hand it. Picture downloads, whether for the pages or for the lasting store, go through
 * RunWithProgress, which waits in a nested event loop.
 */
#include "app/outsidemenu.h"

#include "app/mainframe.h"

#include "common/settingsstore.h"
#include "common/textformat.h"
#include "common/uiservices.h"
#include "document/wayfolddoc.h"
#include "export/exportcommand.h"
#include "export/gpxexport.h"
#include "list/wayfoldview.h"
#include "paper/printjob.h"
#include "pictures/picturefetch.h"
#include "pictures/picturestore.h"

#include <QAction>
#include <QCheckBox>
#include <QEventLoop>
#include <QFileInfo>
#include <QLocale>
#include <QMenu>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <memory>

namespace {

// The frame is the action's parent and deletes it; a menu the action is inserted into does not own
// it.
QAction* NewCommand(CMainFrame& frame, const char* objectName, const QString& text)
{
    auto* action = new QAction(text, &frame);
    action->setObjectName(QString::fromLatin1(objectName));
    return action;
}

// Keeps the view's order. Each row points at `doc`, so the rows must not outlive it.
std::vector<CExportRow> ShownRows(CMainFrame& frame, const CWayfoldDoc& doc)
{
    std::vector<CExportRow> rows;
    for (int record : frame.View()->ShownRecords())
        rows.push_back({&doc, record});
    return rows;
}

// The way back from ShownRows, for DescriptionPictures, which takes bare record numbers.
std::vector<int> Records(const std::vector<CExportRow>& rows)
{
    std::vector<int> records;
    records.reserve(rows.size());
    for (const CExportRow& row : rows)
        records.push_back(row.nRecord);
    return records;
}

// Runs `job` under a progress window with Cancel until it has finished. The
// event loop goes on meanwhile: the main window is drawn and the job's
// transfers run.
CPictureFetchSummary RunWithProgress(CPictureFetchJob& job, const QString& title, QWidget* parent)
{
    // The maximum is at least 1 because Qt shows a range of 0 to 0 as a busy indicator without an
    // end.
    QProgressDialog progress(title, QStringLiteral("Cancel"), 0, std::max(job.Total(), 1), parent);
    progress.setObjectName(QStringLiteral("pictureProgress"));
    progress.setWindowTitle(QStringLiteral("Wayfold"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(0);
    // Reaching the maximum would otherwise reset and hide the window while the job has yet to
    // report that it finished.
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    QEventLoop loop;
    QObject::connect(&job, &CPictureFetchJob::progress, &progress,
                     [&progress](int done, int) { progress.setValue(done); });
    QObject::connect(&job, &CPictureFetchJob::finished, &loop, &QEventLoop::quit);
    // Cancel goes to the job and does not leave the loop. Only the job's finished signal ends the
    // wait, so a cancelled job has to emit it too.
    QObject::connect(&progress, &QProgressDialog::canceled, &job, &CPictureFetchJob::Cancel);
    job.Start();
    // A job that finishes inside Start() has already emitted finished, and quit() does nothing to
    // a loop that is not running. Entering the loop then would wait forever.
    if (!job.IsFinished())
        loop.exec();
    return job.Summary();
}

// With 1 stored, 4 already there and 0 failed: "1 picture kept, 4 kept already, 0 could not be
// fetched."
QString SummaryText(const CPictureFetchSummary& s)
{
    QString text = s.bCancelled ? QStringLiteral("Cancelled. ") : QString();
    text +=
        s.nStored == 1 ? QStringLiteral("1 picture kept") : CFormat("%d pictures kept", s.nStored);
    text += CFormat(", %d kept already, %d could not be fetched.", s.nAlready, s.nFailed);
    return text;
}

// Lays the shown rows out on `device` under a progress window. The web
// pictures come from the store; where the user allows external images, the
// ones not kept are fetched first into a folder that goes with the job.
CPrintResult PrintShown(CMainFrame& frame, const CWayfoldDoc& doc, QPagedPaintDevice& device,
                        bool bHints)
{
    const std::vector<CExportRow> rows = ShownRows(frame, doc);
    CPictureStore store(CPictureStore::DefaultFolder());
    // Declared ahead of the store that uses its path and alive until this function returns, so the
    // fetched pictures are still there while PrintRows draws; the destructor then removes the
    // folder.
    QTemporaryDir fetchedDir;
    CPictureStore fetched(fetchedDir.path());
    if (g_bExternalImages && fetchedDir.isValid()) {
        QList<QUrl> missing;
        for (const QUrl& url : DescriptionPictures(doc, Records(rows)))
            if (!store.Contains(url))
                missing << url;
        if (!missing.isEmpty()) {
            CPictureFetchJob job(fetched, missing, CPictureStore::CapFromSettings());
            // The summary is not looked at: after a cancelled or partly failed fetch the pages are
            // laid out with the pictures there are.
            RunWithProgress(job, QStringLiteral("Fetching the pictures of the pages..."), &frame);
        }
    }
    CPrintOptions options;
    options.bHints = bHints;
    options.columns = frame.View()->ShownColumns();
    // The lasting store comes first, then the temporary one; a null image means neither has it.
    // The references to locals hold because PrintRows is done before they go.
    options.webPicture = [&store, &fetched](const QUrl& url) {
        const QImage kept = store.Image(url);
        return kept.isNull() ? fetched.Image(url) : kept;
    };
    // One step more than there are rows: with 12 rows the maximum is 13, so a count of 12 does not
    // yet close the window. The setValue() after PrintRows does.
    QProgressDialog progress(QStringLiteral("Laying out the pages..."), QStringLiteral("Cancel"), 0,
                             int(rows.size()) + 1, &frame);
    progress.setObjectName(QStringLiteral("printProgress"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(500);
    // No event loop runs during the layout. For a modal window setValue() processes events itself,
    // which is how a click on Cancel gets noticed; the answer false then tells PrintRows to stop.
    options.progress = [&progress](int done, int) {
        progress.setValue(done);
        return !progress.wasCanceled();
    };
    const CPrintResult result = PrintRows(rows, device, options);
    progress.setValue(progress.maximum());
    return result;
}

void ExportPdf(CMainFrame& frame, const CWayfoldDoc& doc)
{
    const QStringList filters = {QStringLiteral("PDF (*.pdf)"),
                                 QStringLiteral("PDF with the hints (*.pdf)")};
    // Index into `filters`, set by the file dialog: 0 is the plain PDF, 1 the one with the hints.
    int nFilter = 0;
    const QString path = UiServices().GetSaveFileName(
        QStringLiteral("Export PDF"),
        QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation), filters,
        QStringLiteral("pdf"), &nFilter);
    if (path.isEmpty())
        return;
    auto fail = [&path](const QString& reason) {
        UiServices().ShowMessage(QStringLiteral("Export failed: \"") + path +
                                 QStringLiteral("\" could not be written (") + reason +
                                 QStringLiteral(")."));
    };
    if (const QString refusal = ExportTargetRefusal(path, OpenFilesOf(doc)); !refusal.isEmpty())
        return fail(refusal);
    // Writes to a temporary file that replaces the target only in commit(), so each return before
    // that leaves an existing file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(file.errorString());
    CPrintResult result;
    {
        // The inner block ends the writer before commit(), so nothing still writes to the file
        // when it is put in place.
        QPdfWriter writer(&file);
        writer.setCreator(QStringLiteral("Wayfold"));
        writer.setTitle(QFileInfo(path).completeBaseName());
        SetDefaultPageLayout(writer, QLocale());
        result = PrintShown(frame, doc, writer, nFilter == 1);
    }
    if (result.bStopped)
        return; // cancelled: the old file stays, nothing to say
    if (result.bFailed)
        return fail(QStringLiteral("the pages could not be drawn"));
    if (!file.commit())
        fail(file.errorString());
}

void Print(CMainFrame& frame, const CWayfoldDoc& doc)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageSize(QPageSize(PaperForLocale(QLocale())));
    printer.setDocName(QStringLiteral("Wayfold"));
    QPrintDialog dialog(&printer, &frame);
    dialog.setObjectName(QStringLiteral("printDialog"));
    auto* tab = new QWidget;
    tab->setWindowTitle(QStringLiteral("Pages"));
    auto* hints = new QCheckBox(QStringLiteral("Print the hints"), tab);
    hints->setObjectName(QStringLiteral("printHints"));
    // Starts from the setting, but a change here counts for this print only and is not written
    // back.
    hints->setChecked(g_bShowHints);
    auto* layout = new QVBoxLayout(tab);
    layout->addWidget(hints);
    layout->addStretch(1);
    dialog.setOptionTabs({tab});
    if (dialog.exec() != QDialog::Accepted)
        return;
    // A cancelled run ends without a message; only bFailed is reported.
    const CPrintResult result = PrintShown(frame, doc, printer, hints->isChecked());
    if (result.bFailed)
        UiServices().ShowMessage(QStringLiteral("Print failed: the printer could not be used."));
}

} // namespace

// Hands the job all pictures the shown records name, including those already kept, so the number
// in the question can be higher than what is fetched; the closing message counts the kept ones
// apart.
void RunKeepPicturesCommand(CMainFrame& frame, const CWayfoldDoc& doc)
{
    const QList<QUrl> urls = DescriptionPictures(doc, frame.View()->ShownRecords());
    if (urls.isEmpty()) {
        UiServices().ShowMessage(QStringLiteral("The shown caches name no pictures on the web."));
        return;
    }
    CPictureStore store(CPictureStore::DefaultFolder());
    const qint64 cap = CPictureStore::CapFromSettings();
    const bool one = urls.size() == 1;
    // Three pictures on one host give "Fetch 3 pictures from 1 host and keep them". The cap is in
    // bytes and rounded down to whole MB: 209715200 reads as 200.
    const QString question =
        CFormat("Fetch %d %s from %d %s and keep %s for use without a network?\n\n",
                int(urls.size()), one ? "picture" : "pictures", HostCount(urls),
                HostCount(urls) == 1 ? "host" : "hosts", one ? "it" : "them") +
        QStringLiteral("Pictures are kept in %1, at most %2 MB (Settings, Browser); the oldest "
                       "kept pictures make room for new ones. Pictures kept already are not "
                       "fetched again.")
            .arg(store.Folder())
            .arg(cap / (1024 * 1024));
    if (!UiServices().AskYesNo(question))
        return;
    CPictureFetchJob job(store, urls, cap);
    const CPictureFetchSummary summary =
        RunWithProgress(job, QStringLiteral("Keeping pictures for offline use..."), &frame);
    UiServices().ShowMessage(SummaryText(summary));
}

// Call it once the frame has its menus and the Information and Settings actions, since these mark
// the places. The handlers hold references to `frame` and `doc`, so the document must live as long
// as the actions can be triggered.
void AddOutsideCommands(CMainFrame& frame, CWayfoldDoc& doc)
{
    QMenu* file = frame.FileMenu();
    QAction* before = frame.InformationAction();

    QAction* gpx = NewCommand(frame, "exportGpx", QStringLiteral("Export &GPX..."));
    QObject::connect(gpx, &QAction::triggered, &frame, [&frame, &doc] {
        RunGpxExportCommand(doc, frame.View()->ShownRecords(), CGpxExportOptions());
    });
    // Every item goes in before the same action, so the order of the calls is the order in the
    // menu: GPX, PDF, Print, separator, Information.
    file->insertAction(before, gpx);

    QAction* pdf = NewCommand(frame, "exportPdf", QStringLiteral("Export P&DF..."));
    QObject::connect(pdf, &QAction::triggered, &frame, [&frame, &doc] { ExportPdf(frame, doc); });
    file->insertAction(before, pdf);

    QAction* print = NewCommand(frame, "print", QStringLiteral("&Print..."));
    print->setShortcut(QKeySequence::Print);
    QObject::connect(print, &QAction::triggered, &frame, [&frame, &doc] { Print(frame, doc); });
    file->insertAction(before, print);
    file->insertSeparator(before);

    QAction* pictures =
        NewCommand(frame, "keepPictures", QStringLiteral("Keep Pictures &Offline..."));
    QObject::connect(pictures, &QAction::triggered, &frame,
                     [&frame, &doc] { RunKeepPicturesCommand(frame, doc); });
    QMenu* tools = frame.ToolsMenu();
    tools->insertAction(frame.SettingsAction(), pictures);
}
