#include "app/wayfoldapp.h"

#include "app/aboutbox.h"
#include "app/documentloader.h"
#include "app/helpwindow.h"
#include "app/mainframe.h"
#include "app/qtuiservices.h"
#include "app/startwindow.h"
#include "common/settingsstore.h"
#include "common/uiservices.h"
#include "list/wayfoldview.h"
#include "userdata/userdatacommands.h"

#include "common/windowprofile.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

CWayfoldApp::CWayfoldApp() = default;

CWayfoldApp::~CWayfoldApp()
{
    CloseWindows();
    // A cancelled load may still be reading; it must end before the program.
    WaitForPendingDocumentLoads();
}

void CWayfoldApp::CloseWindows()
{
    delete m_pStartWindow.data();
    m_pMainFrame.reset();
    delete HelpWindow();
}

bool CWayfoldApp::InitInstance(const QStringList& arguments, const QString& documentsFolder)
{
    ReadSettingsAtStartup();
    m_strDocumentsFolder = documentsFolder;
    const QStringList files = FilesFromArguments(arguments);
    if (!files.isEmpty()) {
        OpenDocumentFiles(files);
    } else {
        m_pStartWindow = new CStartWindow(this, documentsFolder);
        m_pStartWindow->setAttribute(Qt::WA_DeleteOnClose);
        m_pStartWindow->show();
    }
    return true;
}

QStringList CWayfoldApp::FilesFromArguments(const QStringList& arguments)
{
    QStringList files;
    for (const QString& argument : arguments)
        if (!argument.isEmpty() && !argument.startsWith(QLatin1Char('-')))
            files << argument;
    return files;
}

void CWayfoldApp::OpenDocumentFile(const QString& strPath)
{
    OpenDocumentFiles(QStringList{strPath});
}

void CWayfoldApp::OpenDocumentFiles(const QStringList& paths, bool bAdd)
{
    if (m_bLoading || paths.isEmpty())
        return; // one open at a time; the progress window says one runs
    if (!m_pMainFrame)
        m_pMainFrame = std::make_unique<CMainFrame>(this, &m_doc);
    LoadOutcome outcome = LoadOutcome::Cancelled;
    {
        CWaitCursor wait;
        m_bLoading = true;
        QWidget* parent = m_pMainFrame->isVisible() ? static_cast<QWidget*>(m_pMainFrame.get())
                                                    : m_pStartWindow.data();
        // The stored rows are read while the file is parsed.
        m_pMainFrame->UserData()->PrefetchRows();
        outcome = LoadDocumentsOffThread(m_doc, paths, bAdd, parent, m_documentLoad);
        m_bLoading = false;
        if (outcome == LoadOutcome::Opened) {
            m_pMainFrame->View()->OnInitialUpdate();
            m_pMainFrame->OnDocumentOpened();
        }
    }
    if (outcome != LoadOutcome::Opened) {
        // Cancelled or not read: the open file, its list, title and map stay
        // as they were. A program that had no window yet shows its (empty)
        // list rather than nothing at all.
        if (!m_pMainFrame->isVisible() && !m_pStartWindow)
            m_pMainFrame->show();
        return;
    }
    ShowChangedSet(true);
    m_pMainFrame->show();
    m_pMainFrame->activateWindow();
    if (m_pStartWindow) {
        // Opening may have been asked for from the start window itself, so it
        // goes once control has returned to the event loop.
        m_pStartWindow->setAttribute(Qt::WA_QuitOnClose, false);
        m_pStartWindow->hide();
        m_pStartWindow->deleteLater();
        m_pStartWindow.clear();
    }
}

void CWayfoldApp::ShowChangedSet(bool bRemember)
{
    m_pMainFrame->SetDocumentTitle(m_doc);
    if (!bRemember)
        return;
    // Only files that were read go on the recent files; one that gave
    // "Load failed" would only fail again. A set is one entry.
    QStringList read;
    for (int i = 0; i < m_doc.SourceCount(); ++i) {
        const CDocSource& source = m_doc.Source(i);
        if (!source.Failed() && source.pXml && source.pXml->DocumentElement())
            read << QFileInfo(source.strPath).absoluteFilePath();
    }
    if (!read.isEmpty()) {
        WriteRecentFiles(WithRecentFile(ReadRecentFiles(), RecentEntry(read)));
        m_pMainFrame->UpdateRecentMenu();
    }
}

void CWayfoldApp::CloseSource(int index)
{
    if (m_bLoading || !m_pMainFrame || index < 0 || index >= m_doc.SourceCount())
        return;
    {
        CWaitCursor wait;
        m_doc.CloseSource(index);
        m_pMainFrame->View()->OnInitialUpdate();
        m_pMainFrame->OnDocumentOpened();
    }
    ShowChangedSet(false);
}

void CWayfoldApp::OnAppAbout()
{
    CAboutBox box(DialogParent());
    box.exec();
}

QStringList CWayfoldApp::AskForFiles(const QString& strTitle)
{
    QString folder = m_strDocumentsFolder;
    if (!m_doc.m_strFilePath.isEmpty())
        folder = QFileInfo(m_doc.m_strFilePath).absolutePath();
    // A folder that does not exist would be offered as the file's name.
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::homePath();
    QFileDialog dialog(DialogParent(), strTitle, folder,
                       QStringLiteral("Gpx Files (*.gpx *.xml *.zip)"));
    dialog.setObjectName(QStringLiteral("openDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    FitFileDialog(dialog);
    if (dialog.exec() != QDialog::Accepted)
        return QStringList();
    return dialog.selectedFiles();
}

void CWayfoldApp::OnFileOpen()
{
    OpenDocumentFiles(AskForFiles(QStringLiteral("Open")));
}

void CWayfoldApp::OnFileAdd()
{
    OpenDocumentFiles(AskForFiles(QStringLiteral("Add Files")), true);
}
