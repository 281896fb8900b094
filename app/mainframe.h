#pragma once
// The main window: the waypoint list, the "Tools" menu, the accelerators and
// the help request. Commands carry their numeric ids and go to the object that
// handles them: the list, the document's commands, or the application.

#include <QMainWindow>
#include <QString>

class CWayfoldApp;
class CWayfoldDoc;
class CWayfoldView;
class CFilterBar;
class CMapDock;
class QAction;
class QLabel;
class QMenu;

class CMainFrame : public QMainWindow
{
    Q_OBJECT
public:
    CMainFrame(CWayfoldApp* pApp, CWayfoldDoc* pDoc, QWidget* parent = nullptr);

    CWayfoldView* View() const { return m_pView; }
    CFilterBar* FilterBar() const { return m_pFilterBar; }
    // The status bar's count of shown and all waypoints.
    QString StatusText() const;
    QMenu* ToolsMenu() const { return m_pTools; }
    QMenu* ViewMenu() const { return m_pViewMenu; }
    CMapDock* MapDock() const { return m_pMapDock; }
    // The action of a command id (menu item or accelerator), nullptr for an
    // id the frame does not know.
    QAction* CommandAction(int id) const;

    // "NAME - Wayfold" for the open file's name.
    void SetDocumentTitle(const QString& strPath);

    // Runs a command by id; ids without a handler do nothing.
    void OnCommand(int id);

    // After every open, once the list is filled: the kinds offered by the
    // filter bar and the status bar's count.
    void OnDocumentOpened();

public slots:
    // The document's "Information..." and "Export..." commands.
    void OnInformation();
    void OnExport();
    // The help request: the help on the list.
    void OnHelp();

private:
    QAction* AddCommand(int id, const QString& text, const QKeySequence& shortcut);
    void UpdateStatus();
    // The map beside the list, its "View" menu item, and the wiring both ways
    // between its pins and the list's rows.
    void CreateMapDock();

    CWayfoldApp* m_pApp;
    CWayfoldDoc* m_pDoc;
    CWayfoldView* m_pView;
    CFilterBar* m_pFilterBar;
    QLabel* m_pStatus;
    QMenu* m_pTools;
    QMenu* m_pViewMenu = nullptr;
    CMapDock* m_pMapDock = nullptr;
};
