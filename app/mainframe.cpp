#include "app/mainframe.h"

#include "app/appicon.h"
#include "app/wayfoldapp.h"
#include "common/commandids.h"
#include "common/uiservices.h"
#include "export/exportcommand.h"
#include "list/filterbar.h"
#include "list/rowfilter.h"
#include "list/wayfoldview.h"
#include "map/mapwidget.h"
#include "pages/infopage.h"
#include "viewer/pageviewdlg.h"

#include <QAction>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QVBoxLayout>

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
    layout->addWidget(m_pView, 1);
    setCentralWidget(central);
    setFocusProxy(m_pView);
    connect(m_pFilterBar, &CFilterBar::filterChanged, m_pView, &CWayfoldView::SetFilter);
    connect(m_pView, &CWayfoldView::shownRowsChanged, this, &CMainFrame::UpdateStatus);
    m_pStatus = new QLabel(this);
    m_pStatus->setObjectName(QStringLiteral("statusCount"));
    statusBar()->addWidget(m_pStatus);
    // The page viewer's menu commands reach the same handlers as this menu's.
    connect(m_pView, &CWayfoldView::commandRequested, this, &CMainFrame::OnCommand);

    m_pViewMenu = menuBar()->addMenu(QStringLiteral("View"));
    m_pTools = menuBar()->addMenu(QStringLiteral("Tools"));
    m_pTools->addAction(AddCommand(kIdExport, QStringLiteral("Export..."), {}));
    m_pTools->addAction(AddCommand(kIdInformation, QStringLiteral("Information..."), {}));
    m_pTools->addAction(AddCommand(kIdSettings, QStringLiteral("Settings..."), {}));
    m_pTools->addSeparator();
    m_pTools->addAction(AddCommand(kIdAppAbout, QStringLiteral("About Wayfold..."), {}));
    m_pTools->addAction(
        AddCommand(kIdAppExit, QStringLiteral("Exit"), QKeySequence(Qt::CTRL | Qt::Key_Q)));

    // The accelerators that are not menu items.
    AddCommand(kIdFileNew, QString(), QKeySequence(Qt::CTRL | Qt::Key_N));
    AddCommand(kIdFileOpen, QString(), QKeySequence(Qt::CTRL | Qt::Key_O));
    AddCommand(kIdFileSave, QString(), QKeySequence(Qt::CTRL | Qt::Key_S));
    AddCommand(kIdEditUndo, QString(), QKeySequence(Qt::CTRL | Qt::Key_Z));
    AddCommand(kIdEditCut, QString(), QKeySequence(Qt::CTRL | Qt::Key_X));
    AddCommand(kIdEditCopy, QString(), QKeySequence(Qt::CTRL | Qt::Key_C));
    AddCommand(kIdEditPaste, QString(), QKeySequence(Qt::CTRL | Qt::Key_V));

    auto* find = new QAction(this);
    find->setObjectName(QStringLiteral("find"));
    find->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    find->setShortcutContext(Qt::WindowShortcut);
    addAction(find);
    connect(find, &QAction::triggered, m_pFilterBar, &CFilterBar::FocusText);

    auto* help = new QAction(this);
    help->setObjectName(QStringLiteral("help"));
    help->setShortcuts(QKeySequence::HelpContents);
    help->setShortcutContext(Qt::WindowShortcut);
    addAction(help);
    connect(help, &QAction::triggered, this, &CMainFrame::OnHelp);

    CreateMapDock();
    resize(640, 480);
}

void CMainFrame::CreateMapDock()
{
    m_pMapDock = new CMapDock(m_pDoc, this);
    addDockWidget(Qt::RightDockWidgetArea, m_pMapDock);
    QAction* toggle = m_pMapDock->toggleViewAction();
    toggle->setText(QStringLiteral("Map"));
    toggle->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_M));
    toggle->setShortcutContext(Qt::WindowShortcut);
    m_pViewMenu->addAction(toggle);
    addAction(toggle);

    CMapWidget* map = m_pMapDock->Map();
    connect(m_pView, &CWayfoldView::shownRowsChanged, map,
            [this, map] { map->SetShownRecords(m_pView->ShownRecords()); });
    connect(m_pView, &CWayfoldView::currentRecordChanged, map, &CMapWidget::SetSelectedRecord);
    connect(map, &CMapWidget::recordClicked, m_pView, &CWayfoldView::SelectRecord);
    connect(map, &CMapWidget::recordActivated, m_pView,
            [this](int record) { m_pView->OpenCachePage(m_pView->RowOfRecord(record)); });
    connect(map, &CMapWidget::recordContextMenu, m_pView, &CWayfoldView::ContextMenuForRecord);
    // A new background, units or home position show at once.
    connect(m_pView, &CWayfoldView::settingsApplied, map, &CMapWidget::ReloadBackground);
}

QAction* CMainFrame::AddCommand(int id, const QString& text, const QKeySequence& shortcut)
{
    auto* action = new QAction(text, this);
    action->setData(id);
    if (!shortcut.isEmpty()) {
        action->setShortcut(shortcut);
        action->setShortcutContext(Qt::WindowShortcut);
    }
    addAction(action);
    connect(action, &QAction::triggered, this, [this, id] { OnCommand(id); });
    return action;
}

QAction* CMainFrame::CommandAction(int id) const
{
    const auto all = actions();
    for (QAction* action : all)
        if (action->data().isValid() && action->data().toInt() == id)
            return action;
    return nullptr;
}

void CMainFrame::SetDocumentTitle(const QString& strPath)
{
    const QString name = QFileInfo(strPath).fileName();
    setWindowTitle(name.isEmpty() ? QStringLiteral("Wayfold")
                                  : name + QStringLiteral(" - Wayfold"));
}

void CMainFrame::OnCommand(int id)
{
    switch (id) {
    case kIdSettings:
        m_pView->OnSettings();
        break;
    case kIdExport:
        OnExport();
        break;
    case kIdInformation:
        OnInformation();
        break;
    case kIdAppAbout:
        m_pApp->OnAppAbout();
        break;
    case kIdAppExit:
        close();
        break;
    case kIdFileNew:
        m_pApp->OnFileNew();
        break;
    case kIdFileOpen:
        m_pApp->OnFileOpen();
        break;
    default:
        // Save, undo, cut, copy and paste: the program never changes or writes
        // the file, so nothing here handles them.
        break;
    }
}

void CMainFrame::OnDocumentOpened()
{
    m_pFilterBar->SetKinds(m_pView->KindsInDocument(), m_pView->ImageList());
    UpdateStatus();
}

QString CMainFrame::StatusText() const
{
    return m_pStatus->text();
}

void CMainFrame::UpdateStatus()
{
    m_pStatus->setText(ShownRowsText(m_pView->GetItemCount(), m_pView->GetTotalCount()));
}

void CMainFrame::OnInformation()
{
    CPageViewDlg dlg(BuildInformationPage(*m_pDoc), this);
    connect(&dlg, &CPageViewDlg::commandRequested, this, &CMainFrame::OnCommand);
    dlg.DoModal();
}

void CMainFrame::OnExport()
{
    RunExportCommand(*m_pDoc);
}

void CMainFrame::OnHelp()
{
    UiServices().StartHelp(QStringLiteral("file:wayfold.htm#view"));
}
