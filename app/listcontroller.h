#pragma once
// Between the main window and its list: what the list opens in a window of
// its own (a row's cache page in the page viewer, the settings sheet), and
// the page viewers' "Tools" commands handed on to the main window, so that
// the list view itself only shows, sorts and selects rows.

#include <QObject>

class CPageViewDlg;
class CUserDataCommands;
class CWayfoldDoc;
class CWayfoldView;

class CListController : public QObject
{
    Q_OBJECT
public:
    // `pDoc` and `pView` must outlive the controller. A row the view
    // activates opens its cache page.
    CListController(CWayfoldDoc* pDoc, CWayfoldView* pView, QObject* parent = nullptr);

    // The commands on the user's own data (not owned; null for none): a
    // cache page gets their menu and shows their changes at once.
    void SetUserDataCommands(CUserDataCommands* pUserData) { m_pUserData = pUserData; }

    // Shows the cache page of row `row` (the row's own record) with its
    // hints page in a modal viewer over the list's window. Rows outside the
    // table do nothing; a file changed since the open offers to be read
    // again instead (reopenRequested).
    void OpenCachePage(int row);
    // Runs `dlg` modally; its "Settings..." runs the settings sheet, its
    // other commands come out as this controller's signals.
    void RunPageViewer(CPageViewDlg& dlg);

public slots:
    // The "Settings..." command: runs the settings sheet over the window
    // that asked and, after OK, stores its values, makes the chosen
    // reference point home and measures every waypoint again, without
    // sorting the rows again.
    void OnSettings();

signals:
    // A page viewer's commands that the main window handles.
    void exportRequested();
    void informationRequested();
    void aboutRequested();
    void exitRequested();
    // The settings sheet was closed with OK and its values are in force.
    void settingsApplied();
    // A page found its file changed since it was opened, and the user
    // asked for the open files to be read again.
    void reopenRequested();

private:
    CWayfoldDoc* m_pDoc;
    CWayfoldView* m_pView;
    CUserDataCommands* m_pUserData = nullptr;
};
