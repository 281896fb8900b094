#pragma once
// The few things core code must ask of the user's desktop. The desktop
// program installs an implementation built on Qt dialogs; the command-line
// tool installs CMessageRecorder, which keeps the messages to print them.

#include <QString>
#include <QStringList>
#include <QUrl>

class IUiServices
{
public:
    virtual ~IUiServices();

    // A message box with the text and an OK button; returns when dismissed.
    virtual void ShowMessage(const QString& text) = 0;
    // A question with Yes and No; true for Yes.
    virtual bool AskYesNo(const QString& text) = 0;
    // The wait cursor while long work runs; calls nest.
    virtual void BeginWaitCursor() = 0;
    virtual void EndWaitCursor() = 0;
    // Starts the help viewer with a command line such as "file:wayfold.htm#view",
    // without waiting for it.
    virtual void StartHelp(const QString& commandLine) = 0;
    // Hands a link that leaves the page to the desktop.
    virtual void OpenExternalUrl(const QUrl& url) = 0;
    // A save-file dialog: title, starting folder, filters such as
    // "Pocket Streets Pushpins (*.psp)", the extension added to a name typed
    // without one, and (out) the index of the filter chosen. The dialog asks
    // before overwriting. Returns the chosen path, or empty when cancelled.
    virtual QString GetSaveFileName(const QString& title, const QString& folder,
                                    const QStringList& filters, const QString& defaultSuffix,
                                    int* selectedFilter) = 0;
};

// The services installed at start-up; a recording instance until then, so
// that core code never has to test for null.
IUiServices& UiServices();
// Installs `services` (not owned) or, with nullptr, the default recorder.
void SetUiServices(IUiServices* services);

// For the lifetime of the object, UiServices() on the calling thread answers
// with `services` (not owned) instead of the process's services. Work that
// runs off the GUI thread records its messages this way; the GUI thread shows
// them afterwards. Objects nest on one thread.
class CThreadUiServices
{
public:
    explicit CThreadUiServices(IUiServices* services);
    ~CThreadUiServices();
    CThreadUiServices(const CThreadUiServices&) = delete;
    CThreadUiServices& operator=(const CThreadUiServices&) = delete;

private:
    IUiServices* m_pPrevious;
};

// Keeps the wait cursor up for the lifetime of the object.
class CWaitCursor
{
public:
    CWaitCursor() { UiServices().BeginWaitCursor(); }
    ~CWaitCursor() { UiServices().EndWaitCursor(); }
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;
};

// The services of a program without a desktop (wayfold-cli, and the threads
// that load files for the desktop program): every message is kept, and
// echoed to standard error when asked; a question is answered No and a save
// dialog cancelled; the wait cursor, help and links do nothing.
class CMessageRecorder : public IUiServices
{
public:
    void ShowMessage(const QString& text) override;
    bool AskYesNo(const QString&) override { return false; }
    void BeginWaitCursor() override {}
    void EndWaitCursor() override {}
    void StartHelp(const QString&) override {}
    void OpenExternalUrl(const QUrl&) override {}
    QString GetSaveFileName(const QString&, const QString&, const QStringList&, const QString&,
                            int*) override
    {
        return QString();
    }

    QStringList messages;
    bool echoToStderr = false;
};
