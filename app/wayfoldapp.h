#pragma once
// The application object: the start-up read of the settings, the one document
// for the whole run, the main frame once a file is opened (the start window
// until then), and the commands that belong to the application: About and
// Open.

#include "app/documentloader.h"
#include "document/wayfolddoc.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>

class CMainFrame;
#include "app/startwindow.h"

class CWayfoldApp : public QObject
{
    Q_OBJECT
public:
    CWayfoldApp();
    // Destroys the main frame (the list stores its sort key) before the
    // document.
    ~CWayfoldApp() override;
    // Destroys the windows, which keeps what they store (sort key, window
    // state); the object stays usable for the end of the program.
    void CloseWindows();

    // Reads the settings, then opens the files named in `arguments` (the
    // command line after the program's name; the arguments that are not
    // options) as one set or, without one, shows the start window listing
    // the files under `documentsFolder`. Always true.
    bool InitInstance(const QStringList& arguments, const QString& documentsFolder);

    // The one open path: makes the main frame on first use, opens the file
    // into the document off the GUI thread (a file that cannot be read shows
    // the loader's message and leaves an empty list under its name), rebuilds
    // the list and shows the frame in place of the start window. Cancelled
    // from the progress window, it leaves the open file as it was.
    void OpenDocumentFile(const QString& strPath);
    // The same for a set of files, which replaces what is open or, with
    // `bAdd`, is added to it (files open already are left out). Does
    // nothing for no files.
    void OpenDocumentFiles(const QStringList& paths, bool bAdd = false);
    // Takes source `index` of the document out of the set and shows the
    // rest; an index out of range does nothing.
    void CloseSource(int index);

    // The files named on a command line, in their order; empty for none.
    static QStringList FilesFromArguments(const QStringList& arguments);

    CWayfoldDoc& Document() { return m_doc; }
    CMainFrame* MainFrame() const { return m_pMainFrame.get(); }
    CStartWindow* StartWindow() const { return m_pStartWindow.data(); }

public slots:
    // Shows the About box modally.
    void OnAppAbout();
    // Asks for .gpx, .xml or .zip files and opens them as the new set; a
    // cancel does nothing.
    void OnFileOpen();
    // The same, adding the files to what is open.
    void OnFileAdd();

    // How opens load, for tests that must hold a load up; the document's
    // own open when empty.
    void SetDocumentLoad(const DocumentLoad& load) { m_documentLoad = load; }

private:
    // The Open and Add Files dialogs: the files chosen, empty on cancel.
    QStringList AskForFiles(const QString& strTitle);
    // The window's title, the list, the map and the recent files after the
    // set changed.
    void ShowChangedSet(bool bRemember);

    DocumentLoad m_documentLoad;
    bool m_bLoading = false;
    QString m_strDocumentsFolder;
    CWayfoldDoc m_doc;
    std::unique_ptr<CMainFrame> m_pMainFrame;
    QPointer<CStartWindow> m_pStartWindow;
};
