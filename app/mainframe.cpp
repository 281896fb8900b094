/*
 * Builds the main window and joins its parts: a filter bar above the waypoint list, a map dock,
 * menus, status labels and the handling of dropped files. Selections and changes travel by signals
 * between list, filter bar and map, while opening and closing files is passed to the application
 * object and page viewers to the list controller. The constructor's order matters, as later steps
 * use the widgets, menus and actions made earlier, and the stored window state comes last. Recent
 * files and saved filters are read from their stored lists whenever their menus are rebuilt.
 */
#include "app/mainframe.h"

#include "app/appicon.h"
#include "app/listcontroller.h"
#include "app/outsidemenu.h"
#include "app/wayfoldapp.h"
#include "common/filecheck.h"
#include "common/textformat.h"
#include "common/uiservices.h"
#include "common/windowprofile.h"
#include "document/tracks.h"
#include "document/wayfolddoc.h"
#include "export/exportcommand.h"
#include "list/filterbar.h"
#include "list/rowfilter.h"
#include "list/wayfoldview.h"
#include "list/waypointrows.h"
#include "map/mapwidget.h"
#include "pages/infopage.h"
#include "stats/cachestats.h"
#include "userdata/changeswatch.h"
#include "userdata/userdatacommands.h"
#include "viewer/pageviewdlg.h"

#include <QAction>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

// Only a pointer to the document is kept, and the list, the controller, the map dock and the user
// data commands get the same one, so it must outlive the window.
CMainFrame::CMainFrame(CWayfoldApp* pApp, CWayfoldDoc* pDoc, QWidget* parent)
    : QMainWindow(parent), m_pApp(pApp), m_pDoc(pDoc)
{
    setObjectName(QStringLiteral("CMainFrame"));
    setWindowTitle(QStringLiteral("Wayfold"));
    setWindowIcon(AppIcon());

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_pFilterBar = new CFilterBar(central);
    m_pView = new CWayfoldView(pDoc, central);
    layout->addWidget(m_pFilterBar);
    // The stretch of 1 gives the list the height that the filter bar does not need.
    layout->addWidget(m_pView, 1);
    setCentralWidget(central);
    // Focus given to the window itself lands in the list, so the keys work on the rows.
    setFocusProxy(m_pView);
    connect(m_pFilterBar, &CFilterBar::filterChanged, m_pView, &CWayfoldView::SetFilter);
    connect(m_pFilterBar, &CFilterBar::listRequested, this, [this](int key) {
        m_pView->setFocus(Qt::ShortcutFocusReason);
        // Down walks the rows found from the first; otherwise a selection
        // the filter kept stays, and one it hid gives way to the first row,
        // so that Enter opens a row the user can see.
        const int selected = m_pView->SelectedRow();
        // With row 4 selected, Enter keeps and opens row 4; with no selection (below 0) it takes
        // row 0. Down goes to row 0 in either case. OpenCachePage turns down a row outside the
        // table, so an empty list opens nothing.
        m_pView->SelectRow(key == Qt::Key_Down || selected < 0 ? 0 : selected);
        if (key == Qt::Key_Return || key == Qt::Key_Enter)
            m_pController->OpenCachePage(m_pView->SelectedRow());
    });
    connect(m_pView, &CWayfoldView::shownRowsChanged, this, &CMainFrame::UpdateStatus);
    m_pStatus = new QLabel(this);
    m_pStatus->setObjectName(QStringLiteral("statusCount"));
    statusBar()->addWidget(m_pStatus);
    m_pDistanceSource = new QLabel(this);
    m_pDistanceSource->setObjectName(QStringLiteral("statusDistanceSource"));
    m_pDistanceSource->setContentsMargins(fontMetrics().averageCharWidth() * 2, 0, 0, 0);
    statusBar()->addWidget(m_pDistanceSource);
    connect(m_pView, &CWayfoldView::distanceSourceChanged, this, &CMainFrame::UpdateStatus);
    // Needs the view, so it is made after it. The filter bar's handler above names m_pController
    // already, but reads it only when a key arrives, and by then it is set.
    m_pController = new CListController(pDoc, m_pView, this);
    connect(m_pController, &CListController::reopenRequested, this, [this] {
        if (!m_pApp)
            return;
        // The paths are gathered now and captured by value, because the open works on the very
        // document they come from. Sources that failed are gathered too and so are tried again.
        QStringList paths;
        for (int i = 0; i < m_pApp->Document().SourceCount(); ++i)
            paths << m_pApp->Document().Source(i).strPath;
        // After the page's click has been handled.
        QTimer::singleShot(0, this, [this, paths] { m_pApp->OpenDocumentFiles(paths); });
    });

    // "File" gathers what a desktop user looks for there; its Export,
    // Information and Exit are the very actions of "Tools".
    m_pFile = menuBar()->addMenu(QStringLiteral("&File"));
    m_pFile->setObjectName(QStringLiteral("fileMenu"));
    m_pRecent = new QMenu(QStringLiteral("Open &Recent"), m_pFile);
    m_pRecent->setObjectName(QStringLiteral("recentMenu"));
    m_pRecent->setToolTipsVisible(true);
    connect(m_pRecent, &QMenu::aboutToShow, this, &CMainFrame::UpdateRecentMenu);
    m_pClose = new QMenu(QStringLiteral("&Close File"), m_pFile);
    m_pClose->setObjectName(QStringLiteral("closeMenu"));
    m_pClose->setToolTipsVisible(true);
    connect(m_pClose, &QMenu::aboutToShow, this, &CMainFrame::UpdateCloseMenu);

    // The menus stand in the bar in the order they are made here: File, View, Filters, Tools. View
    // gets its Map item later, in CreateMapDock.
    m_pViewMenu = menuBar()->addMenu(QStringLiteral("&View"));
    CreateFiltersMenu();
    m_pTools = menuBar()->addMenu(QStringLiteral("&Tools"));
    QAction* exportAction = NewAction("export", QStringLiteral("Export..."));
    connect(exportAction, &QAction::triggered, this, &CMainFrame::OnExport);
    m_pInformation = NewAction("information", QStringLiteral("Information..."));
    connect(m_pInformation, &QAction::triggered, this, &CMainFrame::OnInformation);
    QAction* statistics = NewAction("statistics", QStringLiteral("Statistics..."));
    connect(statistics, &QAction::triggered, this, &CMainFrame::OnStatistics);
    m_pSettings = NewAction("settings", QStringLiteral("Settings..."),
                            QKeySequence(Qt::CTRL | Qt::Key_Comma));
    // Goes straight to the controller, the same slot that the page viewers' settings command
    // reaches, so both run one sheet with the same effects.
    connect(m_pSettings, &QAction::triggered, m_pController, &CListController::OnSettings);
    QAction* about = NewAction("about", QStringLiteral("About Wayfold..."));
    connect(about, &QAction::triggered, this, [this] { m_pApp->OnAppAbout(); });
    QAction* exit = NewAction("exit", QStringLiteral("Exit"), QKeySequence(Qt::CTRL | Qt::Key_Q));
    connect(exit, &QAction::triggered, this, &QWidget::close);
    m_pTools->addAction(exportAction);
    m_pTools->addAction(m_pInformation);
    m_pTools->addAction(statistics);
    m_pTools->addAction(m_pSettings);
    m_pTools->addSeparator();
    m_pTools->addAction(about);
    m_pTools->addAction(exit);
    // The page viewers' menu commands reach the very actions of this menu.
    connect(m_pController, &CListController::exportRequested, exportAction, &QAction::trigger);
    connect(m_pController, &CListController::informationRequested, m_pInformation,
            &QAction::trigger);
    connect(m_pController, &CListController::aboutRequested, about, &QAction::trigger);
    connect(m_pController, &CListController::exitRequested, exit, &QAction::trigger);

    QAction* open =
        NewAction("open", QStringLiteral("&Open..."), QKeySequence(Qt::CTRL | Qt::Key_O));
    connect(open, &QAction::triggered, this, [this] { m_pApp->OnFileOpen(); });
    QAction* add = NewAction("addFiles", QStringLiteral("&Add Files..."),
                             QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O));
    connect(add, &QAction::triggered, this, [this] { m_pApp->OnFileAdd(); });

    m_pFile->addAction(open);
    m_pFile->addAction(add);
    m_pFile->addMenu(m_pRecent);
    m_pFile->addMenu(m_pClose);
    m_pFile->addSeparator();
    m_pFile->addAction(exportAction);
    m_pFile->addAction(m_pInformation);
    // Its two field notes items land at this place in the File menu, before the separator above
    // Exit. It also hands the commands to the view and the controller, which must both exist by
    // now.
    AddUserDataCommands();
    m_pFile->addSeparator();
    m_pFile->addAction(exit);
    AddOutsideCommands(*this, *m_pDoc);
    // Both submenus are filled once now and not only on aboutToShow: a disabled submenu cannot be
    // opened, so that signal alone could not settle whether it should be enabled.
    UpdateRecentMenu();
    UpdateCloseMenu();

    setAcceptDrops(true);

    auto* find = new QAction(this);
    find->setObjectName(QStringLiteral("find"));
    find->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    find->setShortcutContext(Qt::WindowShortcut);
    // The action stands in no menu, so it must be added to the window for its key to work. The
    // same goes for the help and F10 actions below.
    addAction(find);
    connect(find, &QAction::triggered, m_pFilterBar, &CFilterBar::FocusText);

    auto* help = new QAction(this);
    help->setObjectName(QStringLiteral("help"));
    help->setShortcuts(QKeySequence::HelpContents);
    help->setShortcutContext(Qt::WindowShortcut);
    addAction(help);
    connect(help, &QAction::triggered, this, &CMainFrame::OnHelp);

    // F10 opens the first menu, as in the desktop's other programs; the
    // arrow keys then walk the menu bar.
    auto* menuKey = new QAction(this);
    menuKey->setObjectName(QStringLiteral("menuKey"));
    menuKey->setShortcut(QKeySequence(Qt::Key_F10));
    menuKey->setShortcutContext(Qt::WindowShortcut);
    addAction(menuKey);
    connect(menuKey, &QAction::triggered, this,
            [this] { menuBar()->setActiveAction(m_pFile->menuAction()); });

    CreateMapDock();
    CMapWidget* map = m_pMapDock->Map();
    // Connected only here because it needs both the user data commands, made with the File menu,
    // and the map from the dock just created.
    connect(m_pUserData, &CUserDataCommands::userDataChanged, this,
            [this, map](const std::vector<int>&, bool bMoved) {
                // The view goes first, since UpdateStatus reads the row counts and the distance
                // source from it.
                m_pView->OnUserDataChanged();
                map->OnUserDataChanged(bMoved);
                UpdateStatus();
            });
    // After every dock exists, so that the stored state places them.
    RestoreWindowState();
}

// Puts back what SaveWindowState stored. When there is no usable stored geometry, restoreGeometry
// returns false and the window is centred on its screen at the default size instead.
void CMainFrame::RestoreWindowState()
{
    if (!restoreGeometry(ReadWindowBlob(QStringLiteral("Geometry")))) {
        const QScreen* where = screen() ? screen() : QGuiApplication::primaryScreen();
        // With no screen to ask, a room of 1024 by 768 stands in, so that a size and a place can
        // still be worked out.
        const QRect available = where ? where->availableGeometry() : QRect(0, 0, 1024, 768);
        setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter,
                                        DefaultSize(available.size()), available));
    }
    // restoreState knows the docks by their object names and can place only those already added.
    // When it refuses the stored bytes, the layout built by the constructor stays.
    restoreState(ReadWindowBlob(QStringLiteral("State")));
    m_pView->SetUserColumnWidths(ReadColumnWidths(kColumnCount));
    m_pView->SetShownColumns(ParseColumnList(ReadWindowText(QStringLiteral("Columns"))));
}

QSize CMainFrame::DefaultSize(const QSize& available)
{
    // Room for the window's frame and title bar, which are not yet known.
    const QSize room = available - kFrameAllowance;
    // On a screen of 1920 by 1080 the three quarters are 1440 by 810, which kDefaultSize can only
    // raise. The bound comes last, so on a small screen the room there is wins over kDefaultSize.
    return (available * 3 / 4).expandedTo(kDefaultSize).boundedTo(room);
}

// The counterpart of RestoreWindowState: the entry names must be the same in both, or a stored
// value is no longer found at the next start.
void CMainFrame::SaveWindowState() const
{
    WriteWindowBlob(QStringLiteral("Geometry"), saveGeometry());
    WriteWindowBlob(QStringLiteral("State"), saveState());
    WriteColumnWidths(m_pView->UserColumnWidths());
    WriteWindowText(QStringLiteral("Columns"), ColumnListText(m_pView->ShownColumns()));
}

// The Exit action calls close(), so it passes through here as the window's own close button does.
// The state is stored first, while the window and its docks still stand as the user left them.
void CMainFrame::closeEvent(QCloseEvent* event)
{
    SaveWindowState();
    QMainWindow::closeEvent(event);
}

// Rebuilds the submenu from the stored list, so a change made since the last time it was open
// shows. An entry is one string that may stand for a single file or for a set; RecentEntryPaths
// takes it apart.
void CMainFrame::UpdateRecentMenu()
{
    m_pRecent->clear();
    const QStringList files = ReadRecentFiles();
    for (int i = 0; i < files.size(); ++i) {
        const QString& path = files[i];
        // "&1" to "&9", then "1&0": each item has its key.
        const QString number = i < 9 ? CFormat("&%d", i + 1) : QStringLiteral("1&0");
        // A tab would start the shortcut column, an "&" a key.
        QString name = RecentEntryText(path);
        name.replace(u'&', QStringLiteral("&&"));
        QAction* item = m_pRecent->addAction(number + u' ' + name);
        // One path on each line, so a set shows all its files and two files of one name can be
        // told apart.
        item->setToolTip(RecentEntryPaths(path).join(u'\n'));
        item->setData(path);
        // The entry is captured by value, since the list it comes from ends with this method while
        // the item lives on. OpenRecent looks it up by its text, not by its position.
        connect(item, &QAction::triggered, this, [this, path] { OpenRecent(path); });
    }
    if (!files.isEmpty()) {
        m_pRecent->addSeparator();
        QAction* clear = m_pRecent->addAction(QStringLiteral("&Clear List"));
        clear->setObjectName(QStringLiteral("clearRecent"));
        connect(clear, &QAction::triggered, this, [this] {
            WriteRecentFiles({});
            UpdateRecentMenu();
        });
    }
    m_pRecent->setEnabled(!files.isEmpty());
}

// Opens an entry in three steps: a single path that is refused is reported and kept, an entry with
// no file left is taken off the list, and otherwise the files still there are opened. Of a set of
// three with one missing, two are opened and the entry stays as it was.
void CMainFrame::OpenRecent(const QString& path)
{
    const QStringList paths = RecentEntryPaths(path);
    // Something else by that name now stays in the list: it is said what it
    // is, and nothing is opened.
    if (paths.size() == 1) {
        if (const QString refusal = FileRefusal(paths.constFirst()); !refusal.isEmpty()) {
            UiServices().ShowMessage(refusal);
            return;
        }
    }
    // A set opens with the files that are still there; the entry goes only
    // when none is left. A file there that cannot be read says so as the set
    // is opened.
    const bool anyLeft = std::any_of(paths.begin(), paths.end(), [](const QString& p) {
        return ExamineFile(p) != FileKind::Missing;
    });
    // An entry that gives no path at all ends here too, because any_of over an empty list is
    // false.
    if (!anyLeft) {
        // Read anew from the store rather than taken from the menu. removeAll compares the whole
        // entry, so a set goes only as a set and its files' own entries stay.
        QStringList files = ReadRecentFiles();
        files.removeAll(path);
        WriteRecentFiles(files);
        UpdateRecentMenu();
        if (paths.size() == 1)
            UiServices().ShowMessage(QStringLiteral("\"") + paths.constFirst() +
                                     QStringLiteral("\" no longer exists; it was taken off the "
                                                    "recent files."));
        else
            UiServices().ShowMessage(QStringLiteral("None of the files of \"") +
                                     RecentEntryText(path) +
                                     QStringLiteral("\" exists any more; the set was taken off "
                                                    "the recent files."));
        return;
    }
    // Filled in the order of the entry, so the files that remain keep their order in the list.
    QStringList present;
    for (const QString& p : paths)
        if (ExamineFile(p) != FileKind::Missing)
            present << p;
    m_pApp->OpenDocumentFiles(present);
}

// Lists the files that can be closed, each by its index in the document. The indexes hold only
// until the sources change, which is why SetDocumentTitle rebuilds this menu as well as
// aboutToShow.
void CMainFrame::UpdateCloseMenu()
{
    m_pClose->clear();
    for (int i = 0; i < m_pDoc->SourceCount(); ++i) {
        const CDocSource& source = m_pDoc->Source(i);
        // Left out of the menu but still counted: with sources A, a failed B, and C, the items
        // carry 0 and 2, as CloseSource expects positions in the document and not in the menu.
        if (source.Failed())
            continue;
        QString name = PrintableName(QFileInfo(source.strPath).fileName());
        name.replace(u'&', QStringLiteral("&&"));
        QAction* item = m_pClose->addAction(name);
        // The full path, since the item shows only the file name and two folders may hold files of
        // one name.
        item->setToolTip(source.strPath);
        item->setData(i);
        connect(item, &QAction::triggered, this, [this, i] { m_pApp->CloseSource(i); });
    }
    m_pClose->setEnabled(!m_pClose->isEmpty());
}

namespace {
// The local files of a drag, in their order.
QStringList DroppedFiles(const QMimeData* mime)
{
    // Stays empty for a null or URL-less drag, which both drag handlers take as nothing to open.
    // In a mixed drag a web link is passed over and the local files are kept.
    QStringList files;
    if (!mime || !mime->hasUrls())
        return files;
    for (const QUrl& url : mime->urls())
        if (url.isLocalFile() && !url.toLocalFile().isEmpty())
            files << url.toLocalFile();
    return files;
}
} // namespace

// A drag without a local file is left unaccepted, so Qt sends no drop for it.
void CMainFrame::dragEnterEvent(QDragEnterEvent* event)
{
    // Any local file: one the loader cannot read gets its "Load failed: ...", as
    // from the Open dialog.
    if (!DroppedFiles(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void CMainFrame::dropEvent(QDropEvent* event)
{
    // The paths are copied out now, because the mime data belongs to the drag and must not be used
    // from the timer after this event. The Ctrl key is read here for the same reason: it may be up
    // by then.
    const QStringList paths = DroppedFiles(event->mimeData());
    if (paths.isEmpty())
        return;
    event->acceptProposedAction();
    // Ctrl held adds the files to the open set, as Add Files... does.
    const bool add = event->modifiers().testFlag(Qt::ControlModifier);
    // After the drop has finished: the open may show a message box, which
    // must not run inside the drag's own event handling.
    QTimer::singleShot(0, this, [this, paths, add] { m_pApp->OpenDocumentFiles(paths, add); });
}

// Makes the one user data object that the list, the page viewers and the marking keys share, so
// that a change from any of them comes out of the same userDataChanged signal. Needs the view, the
// controller and the File menu.
void CMainFrame::AddUserDataCommands()
{
    m_pUserData = new CUserDataCommands(m_pDoc, this);
    // Must come before the changes watch is made, which takes the store's path and whether it can
    // be written.
    m_pUserData->OpenStore();
    m_pView->SetUserDataCommands(m_pUserData);
    m_pController->SetUserDataCommands(m_pUserData);
    // A store that cannot be written has said so already: remembering is
    // then off without a second message.
    m_pChanges = new CChangesWatch(m_pDoc, m_pUserData->Store().Path(),
                                   m_pUserData->Store().Writable(), this);
    m_pChangesStatus = new QLabel(this);
    m_pChangesStatus->setObjectName(QStringLiteral("statusChanges"));
    m_pChangesStatus->setContentsMargins(fontMetrics().averageCharWidth() * 2, 0, 0, 0);
    // It takes the room the others leave and never widens the window.
    m_pChangesStatus->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    statusBar()->addWidget(m_pChangesStatus, 1);
    connect(m_pChanges, &CChangesWatch::changesApplied, this, &CMainFrame::OnChangesApplied);
    // The message covers the status labels for 10000 ms, ten seconds, and then they show again.
    connect(m_pUserData, &CUserDataCommands::statusMessage, this,
            [this](const QString& text) { statusBar()->showMessage(text, 10000); });

    QAction* exportNotes = new QAction(QStringLiteral("Export Field &Notes..."), this);
    exportNotes->setObjectName(QStringLiteral("exportFieldNotes"));
    // The shown records are asked for at the click, so the export gets the rows that the filter
    // leaves at that moment.
    connect(exportNotes, &QAction::triggered, this,
            [this] { m_pUserData->ExportFieldNotes(m_pView->ShownRecords(), this); });
    QAction* importNotes = new QAction(QStringLiteral("&Import Field Notes..."), this);
    importNotes->setObjectName(QStringLiteral("importFieldNotes"));
    connect(importNotes, &QAction::triggered, this,
            [this] { m_pUserData->ImportFieldNotes(this); });
    m_pFile->addAction(exportNotes);
    m_pFile->addAction(importNotes);

    // The marking keys act on the selected row, wherever the focus is in the
    // window (the list, the map, the filter bar).
    const struct
    {
        const char* name;
        QKeySequence keys;
        CUserDataCommands::Command command;
    } keys[] = {
        {"markFound", CUserDataCommands::FoundShortcut(), CUserDataCommands::kCommandFound},
        {"markDidNotFind", CUserDataCommands::DidNotFindShortcut(),
         CUserDataCommands::kCommandDidNotFind},
        {"markNote", CUserDataCommands::NoteShortcut(), CUserDataCommands::kCommandNote},
    };
    for (const auto& key : keys) {
        auto* action = new QAction(this);
        action->setObjectName(QString::fromLatin1(key.name));
        action->setShortcut(key.keys);
        action->setShortcutContext(Qt::WindowShortcut);
        addAction(action);
        // Copied out of the table, because the table is local and gone by the time the key is
        // pressed.
        const int command = key.command;
        connect(action, &QAction::triggered, this,
                [this, command] { m_pView->RunUserDataCommand(command); });
    }
}

// Adds the dock and ties it to the list in both directions: a row made current is selected on the
// map, and a click on the map selects its row. The view, the filter bar, the controller and the
// View menu must exist.
void CMainFrame::CreateMapDock()
{
    m_pMapDock = new CMapDock(m_pDoc, this);
    addDockWidget(Qt::RightDockWidgetArea, m_pMapDock);
    // The dock's own checkable action, so its tick follows the dock even when the user closes it
    // by its title bar.
    QAction* toggle = m_pMapDock->toggleViewAction();
    toggle->setText(QStringLiteral("Map"));
    toggle->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_M));
    toggle->setShortcutContext(Qt::WindowShortcut);
    m_pViewMenu->addAction(toggle);
    addAction(toggle);

    CMapWidget* map = m_pMapDock->Map();
    // The map asks for the shown records only when it draws them.
    map->SetShownRecordsSource([this] { return m_pView->ShownRecords(); });
    connect(m_pView, &CWayfoldView::shownRowsChanged, map, &CMapWidget::OnShownRecordsChanged);
    connect(m_pView, &CWayfoldView::currentRecordChanged, map, &CMapWidget::SetSelectedRecord);
    connect(m_pView, &CWayfoldView::currentRecordChanged, m_pFilterBar, [this](int record) {
        // An index outside the document, such as -1, gives false with 0 and 0. The test must come
        // before GetWaypoint is asked for the position.
        const bool valid = m_pDoc && record >= 0 && record < m_pDoc->GetWaypointCount();
        m_pFilterBar->SetSelectedPoint(valid, valid ? m_pDoc->GetWaypoint(record)->m_dLat : 0,
                                       valid ? m_pDoc->GetWaypoint(record)->m_dLon : 0);
    });
    connect(m_pFilterBar, &CFilterBar::routeFileChanged, this, &CMainFrame::UpdateMapLines);
    connect(map, &CMapWidget::recordClicked, m_pView, &CWayfoldView::SelectRecord);
    connect(map, &CMapWidget::recordActivated, m_pView, [this](int record) {
        // The map speaks of records and the controller of rows, and sorting or filtering moves the
        // rows. So the record is selected first and then turned into the row it has now.
        m_pView->SelectRecord(record);
        m_pController->OpenCachePage(m_pView->RowOfRecord(record));
    });
    connect(map, &CMapWidget::recordContextMenu, m_pView, &CWayfoldView::ContextMenuForRecord);
    // A new background, units or home position show at once.
    connect(m_pController, &CListController::settingsApplied, map, &CMapWidget::ReloadBackground);
}

// Makes an action owned by the window and added to it, so that its key works whether or not a menu
// holds it. The name is its object name, by which it can be found; without a shortcut none is set.
QAction* CMainFrame::NewAction(const char* name, const QString& text, const QKeySequence& shortcut)
{
    auto* action = new QAction(text, this);
    action->setObjectName(QString::fromLatin1(name));
    if (!shortcut.isEmpty()) {
        action->setShortcut(shortcut);
        action->setShortcutContext(Qt::WindowShortcut);
    }
    addAction(action);
    return action;
}

// Two sources of which one failed give the title of the file that was read; three read ones give
// "3 files - Wayfold"; none gives plain "Wayfold".
void CMainFrame::SetDocumentTitle(const CWayfoldDoc& doc)
{
    // One file keeps its name in the title even when it could not be read:
    // the empty list is that file's.
    QStringList read;
    for (int i = 0; i < doc.SourceCount(); ++i)
        if (!doc.Source(i).Failed() || doc.SourceCount() == 1)
            read << doc.Source(i).strPath;
    QString title = QStringLiteral("Wayfold");
    const QString name =
        read.size() == 1 ? PrintableName(QFileInfo(read.constFirst()).fileName()) : QString();
    if (!name.isEmpty())
        title = name + QStringLiteral(" - Wayfold");
    else if (read.size() > 1)
        title = CFormat("%d files - Wayfold", int(read.size()));
    setWindowTitle(title);
    // The sources may have changed with the document, and the Close items hold indexes into them.
    UpdateCloseMenu();
}

// The view takes the changes first, since the status then counts the rows as they stand after
// them.
void CMainFrame::OnChangesApplied()
{
    m_pView->OnChangesApplied();
    UpdateStatus();
}

QString CMainFrame::ChangesText() const
{
    return m_pChangesStatus ? m_pChangesStatus->text() : QString();
}

// Brings everything that depends on the document's content up to date. The filter bar gets the new
// kinds and track lines before the status is written, so the counts are read last.
void CMainFrame::OnDocumentOpened()
{
    // After the list is shown: the comparison runs off the GUI thread.
    if (m_pChanges)
        m_pChanges->DocumentOpened();
    m_pFilterBar->SetKinds(m_pView->KindsInDocument(), m_pView->ImageList());
    m_pFilterBar->SetTrackLines(m_pDoc ? ReadTrackLines(*m_pDoc) : std::vector<CTrackLine>());
    UpdateMapLines();
    UpdateStatus();
}

void CMainFrame::CreateFiltersMenu()
{
    m_pFiltersMenu = menuBar()->addMenu(QStringLiteral("Filter&s"));
    m_pFiltersMenu->setObjectName(QStringLiteral("filtersMenu"));
    connect(m_pFiltersMenu, &QMenu::aboutToShow, this, &CMainFrame::UpdateFiltersMenu);
    // Filled at once as well, so the items exist before the menu is first opened.
    UpdateFiltersMenu();
}

// Built anew from the stored filters each time it opens and after each save or delete, so it keeps
// no list of its own that could fall behind.
void CMainFrame::UpdateFiltersMenu()
{
    m_pFiltersMenu->clear();
    QAction* save = m_pFiltersMenu->addAction(QStringLiteral("Save &As..."));
    save->setObjectName(QStringLiteral("saveFilterAs"));
    connect(save, &QAction::triggered, this, [this] {
        bool ok = false;
        const QString name =
            QInputDialog::getText(this, QStringLiteral("Save Filters"), QStringLiteral("Name:"),
                                  QLineEdit::Normal, QString(), &ok)
                .trimmed();
        // Cancel leaves ok false, and a name of only spaces is empty once trimmed; neither saves
        // anything.
        if (ok && !name.isEmpty())
            SaveFilterAs(name);
    });
    const std::vector<SavedFilter> saved = ReadSavedFilters();
    if (!saved.empty())
        m_pFiltersMenu->addSeparator();
    for (const SavedFilter& filter : saved) {
        // The names are the user's text: an & in one is no mnemonic.
        QString label = filter.strName;
        // The replacement changes label, a copy, while the handler takes the stored name: a filter
        // "A & B" is shown from the text "A && B" but looked up as "A & B".
        QAction* choose = m_pFiltersMenu->addAction(label.replace(u'&', QStringLiteral("&&")));
        connect(choose, &QAction::triggered, this,
                [this, name = filter.strName] { ChooseSavedFilter(name); });
    }
    QMenu* remove = m_pFiltersMenu->addMenu(QStringLiteral("&Delete"));
    remove->setObjectName(QStringLiteral("deleteFilterMenu"));
    remove->setEnabled(!saved.empty());
    for (const SavedFilter& filter : saved) {
        QString label = filter.strName;
        QAction* drop = remove->addAction(label.replace(u'&', QStringLiteral("&&")));
        connect(drop, &QAction::triggered, this,
                [this, name = filter.strName] { DeleteSavedFilter(name); });
    }
}

// Stores the filter bar's present state under the name. Names are compared exactly after trimming:
// " Near " replaces "Near", but "near" becomes a second filter. The caller sees to it that the
// name is not empty, as the menu item does.
void CMainFrame::SaveFilterAs(const QString& name)
{
    std::vector<SavedFilter> saved = ReadSavedFilters();
    const SavedFilter entry{name.trimmed(), m_pFilterBar->StateText()};
    // A name saved again takes the new values in its old place.
    const auto at = std::find_if(saved.begin(), saved.end(),
                                 [&](const SavedFilter& f) { return f.strName == entry.strName; });
    if (at != saved.end())
        *at = entry;
    else
        saved.push_back(entry);
    WriteSavedFilters(saved);
    UpdateFiltersMenu();
}

// Reads the stored filters again, so one deleted meanwhile is not found: the result is then false
// and the filter bar stays as it was.
bool CMainFrame::ChooseSavedFilter(const QString& name)
{
    for (const SavedFilter& filter : ReadSavedFilters())
        if (filter.strName == name) {
            m_pFilterBar->SetStateText(filter.strValues);
            return true;
        }
    return false;
}

// Removes the stored entry only; the values now in the filter bar stay in force. An unknown name
// changes nothing in the list.
void CMainFrame::DeleteSavedFilter(const QString& name)
{
    std::vector<SavedFilter> saved = ReadSavedFilters();
    std::erase_if(saved, [&](const SavedFilter& f) { return f.strName == name; });
    WriteSavedFilters(saved);
    UpdateFiltersMenu();
}

void CMainFrame::UpdateMapLines()
{
    // Without the dock there is nothing to draw on.
    if (!m_pMapDock)
        return;
    // The map gets the whole set each time: the document's own lines first, then those of the
    // filter bar's route file. Thus a change of either one calls this method and the other's lines
    // are kept.
    std::vector<CTrackLine> lines = m_pDoc ? ReadTrackLines(*m_pDoc) : std::vector<CTrackLine>();
    const std::vector<CTrackLine>& route = m_pFilterBar->RouteFileLines();
    lines.insert(lines.end(), route.begin(), route.end());
    m_pMapDock->Map()->SetLines(lines);
}

QString CMainFrame::StatusText() const
{
    return m_pStatus->text();
}

QString CMainFrame::DistanceSourceText() const
{
    return m_pDistanceSource->text();
}

// Writes the three labels from the present state of the view, the document and the changes watch,
// so it can be called after any change; it must come after the view has been updated.
void CMainFrame::UpdateStatus()
{
    // A file of only tracks or routes says so rather than "0 waypoints".
    const QString empty = m_pDoc->XmlDocument() ? m_pDoc->NoWaypointsText() : QString();
    m_pStatus->setText(
        empty.isEmpty() ? ShownRowsText(m_pView->GetItemCount(), m_pView->GetTotalCount()) : empty);
    m_pDistanceSource->setText(m_pView->DistanceSourceText());
    // The label is made after the watch in AddUserDataCommands, so a label that exists means that
    // m_pChanges does too. Before that this part is passed over.
    if (m_pChangesStatus)
        m_pChangesStatus->setText(m_pChanges->StatusText());
}

// Joins the document's information with the caches the changes watch reports as gone, placed
// inside the page's body. Shown through the controller, so that the viewer's menu commands are
// connected.
void CMainFrame::OnInformation()
{
    QString page = BuildInformationPage(*m_pDoc);
    if (m_pChanges)
        page = InsertBeforeBodyEnd(page, GoneCachesHtml(m_pChanges->Gone()));
    CPageViewDlg dlg(page, this);
    dlg.m_strTitle = QStringLiteral("Information");
    m_pController->RunPageViewer(dlg);
}

void CMainFrame::OnStatistics()
{
    // The logs are read once; the choice at the top of the page only counts again.
    const CUserFinds finds = ReadUserFinds(*m_pDoc);
    CPageViewDlg dlg(CacheStatsHtml(ComputeCacheStats(*m_pDoc, finds, false)), this);
    dlg.m_strTitle = QStringLiteral("Statistics");
    // The finds are held by reference, which works because RunPageViewer returns only when the
    // modal viewer has closed. The page starts with the flag false, the found anchor counts again
    // with true, and an anchor of neither kind gives an empty string.
    dlg.m_onAnchor = [this, &finds](const QString& anchor) {
        if (anchor != kStatsAllAnchor && anchor != kStatsFoundAnchor)
            return QString();
        return CacheStatsHtml(ComputeCacheStats(*m_pDoc, finds, anchor == kStatsFoundAnchor));
    };
    m_pController->RunPageViewer(dlg);
}

void CMainFrame::OnExport()
{
    const QString done = RunExportCommand(*m_pDoc);
    // An empty answer leaves the status bar as it is.
    if (!done.isEmpty())
        statusBar()->showMessage(done, kExportMessageMs);
}

// The part after the # names the help topic, here "view".
void CMainFrame::OnHelp()
{
    UiServices().StartHelp(QStringLiteral("file:wayfold.htm#view"));
}
