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
    const QString file = FileFromArguments(arguments);
    if (!file.isEmpty()) {
        OpenDocumentFile(file);
    } else {
        m_pStartWindow = new CStartWindow(this, documentsFolder);
        m_pStartWindow->setAttribute(Qt::WA_DeleteOnClose);
        m_pStartWindow->show();
    }
    return true;
}

QString CWayfoldApp::FileFromArguments(const QStringList& arguments)
{
    for (const QString& argument : arguments)
        if (!argument.isEmpty() && !argument.startsWith(QLatin1Char('-')))
            return argument;
    return QString();
}

void CWayfoldApp::OpenDocumentFile(const QString& strPath)
{
    if (m_bLoading)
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
        outcome = LoadDocumentOffThread(m_doc, strPath, parent, m_documentLoad);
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
    m_pMainFrame->SetDocumentTitle(strPath);
    // Only a file that was read goes on the recent files; one that failed
    // would only fail again.
    WriteRecentFiles(WithRecentFile(ReadRecentFiles(), QFileInfo(strPath).absoluteFilePath()));
    m_pMainFrame->UpdateRecentMenu();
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

void CWayfoldApp::OnAppAbout()
{
    CAboutBox box(DialogParent());
    box.exec();
}

void CWayfoldApp::OnFileNew()
{
    m_doc.OnNewDocument();
}

void CWayfoldApp::OnFileOpen()
{
    QString folder = m_strDocumentsFolder;
    if (!m_doc.m_strFilePath.isEmpty())
        folder = QFileInfo(m_doc.m_strFilePath).absolutePath();
    // A folder that does not exist would be offered as the file's name.
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::homePath();
    QFileDialog dialog(DialogParent(), QStringLiteral("Open"), folder,
                       QStringLiteral("Gpx Files (*.gpx *.xml *.zip)"));
    dialog.setObjectName(QStringLiteral("openDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    FitFileDialog(dialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    OpenDocumentFile(dialog.selectedFiles().constFirst());
}
