#pragma once
// The main window: the filter bar over the waypoint list, the "File" and
// "Tools" menus, the accelerators, the help request, dropped files, and the
// window's state kept from one run to the next. Each command is a named
// action with its own handler; what the list opens in windows of its own
// goes through its controller.

#include <QMainWindow>
#include <QSize>
#include <QString>

class CWayfoldApp;
class CWayfoldDoc;
class CWayfoldView;
class CFilterBar;
class CListController;
class CMapDock;
class CUserDataCommands;
class CChangesWatch;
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
    // The status bar's word on what changed since the previous open.
    QString ChangesText() const;
    // Compares each open with the store's memory of the previous ones.
    CChangesWatch* Changes() const { return m_pChanges; }
    // The status bar's word on what the distances are measured from.
    QString DistanceSourceText() const;
    QMenu* ToolsMenu() const { return m_pTools; }
    QMenu* FileMenu() const { return m_pFile; }
    QMenu* RecentMenu() const { return m_pRecent; }
    // Fills "Open Recent" from the profile: the file names, the full path
    // as each item's tip.
    void UpdateRecentMenu();
    // "Open Recent" item `path`: opens it, or, when it is gone, says so and
    // takes it off the list.
    void OpenRecent(const QString& path);

    // The window's state from the profile's "Window" section: geometry,
    // docks and bars, the list's column widths. Without it (or with entries
    // that do not read back) DefaultSize of its screen, centred on it.
    void RestoreWindowState();
    // Writes what RestoreWindowState reads. Runs when the window closes.
    void SaveWindowState() const;
    // How long the status bar says what Export... wrote.
    static constexpr int kExportMessageMs = 15000;
    // The least size of a window nothing was stored for.
    static constexpr QSize kDefaultSize = QSize(1000, 700);
    // What a smaller screen leaves free around a new window for its frame.
    static constexpr QSize kFrameAllowance = QSize(40, 60);
    // A window nothing was stored for, on a screen of `available` size:
    // three quarters of it, at least kDefaultSize, and never more than the
    // screen leaves beside kFrameAllowance.
    static QSize DefaultSize(const QSize& available);
    QMenu* ViewMenu() const { return m_pViewMenu; }
    CMapDock* MapDock() const { return m_pMapDock; }
    // The commands on the user's own data, with their store.
    CUserDataCommands* UserData() const { return m_pUserData; }
    // The list's controller: the cache pages, the settings sheet.
    CListController* Controller() const { return m_pController; }
    // The "Information..." and "Settings..." items, where other commands
    // join the menus.
    QAction* InformationAction() const { return m_pInformation; }
    QAction* SettingsAction() const { return m_pSettings; }

    // "NAME - Wayfold" for the open file's name, "N files - Wayfold" for a
    // set of N files that were read, "Wayfold" for none.
    void SetDocumentTitle(const CWayfoldDoc& doc);
    // "Close File": one item per file of the set that was read.
    QMenu* CloseMenu() const { return m_pClose; }
    void UpdateCloseMenu();

    // After every open, once the list is filled: the kinds offered by the
    // filter bar and the status bar's count.
    void OnDocumentOpened();
    // The records got their change states: the list and the status bar.
    void OnChangesApplied();
    // The map draws the open files' tracks and routes and the route file's.
    void UpdateMapLines();

    // The "Filters" menu: Save As..., the saved names (choosing one puts its
    // values into the filter bar), Delete.
    QMenu* FiltersMenu() const { return m_pFiltersMenu; }
    // Keeps the filter bar's values under `name` in the profile, replacing
    // a set of that name.
    void SaveFilterAs(const QString& name);
    // Puts the values saved under `name` into the filter bar; false (nothing
    // changed) when there is no such set.
    bool ChooseSavedFilter(const QString& name);
    void DeleteSavedFilter(const QString& name);

public slots:
    // The document's "Information..." and "Export..." commands.
    void OnInformation();
    // The statistics of the open caches as a page in the viewer.
    void OnStatistics();
    void OnExport();
    // The help request: the help on the list.
    void OnHelp();

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void CreateFiltersMenu();
    void UpdateFiltersMenu();
    // A command of the window named `name`, its shortcut (if any) working
    // wherever the focus is in the window.
    QAction* NewAction(const char* name, const QString& text, const QKeySequence& shortcut = {});
    void UpdateStatus();
    // The map beside the list, its "View" menu item, and the wiring both ways
    // between its pins and the list's rows.
    void CreateMapDock();
    // The store of the user's own data, the field-notes items of "File" and
    // the marking keys.
    void AddUserDataCommands();

    CWayfoldApp* m_pApp;
    CWayfoldDoc* m_pDoc;
    CWayfoldView* m_pView;
    CFilterBar* m_pFilterBar;
    QLabel* m_pStatus;
    QLabel* m_pDistanceSource;
    QLabel* m_pChangesStatus = nullptr;
    CChangesWatch* m_pChanges = nullptr;
    QMenu* m_pTools;
    QMenu* m_pFile;
    QMenu* m_pRecent;
    QMenu* m_pClose;
    QMenu* m_pViewMenu = nullptr;
    QMenu* m_pFiltersMenu = nullptr;
    CMapDock* m_pMapDock = nullptr;
    CUserDataCommands* m_pUserData = nullptr;
    CListController* m_pController = nullptr;
    QAction* m_pInformation = nullptr;
    QAction* m_pSettings = nullptr;
};
