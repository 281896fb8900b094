#include "app/listcontroller.h"

#include "common/settingsstore.h"
#include "common/uiservices.h"
#include "document/wayfolddoc.h"
#include "list/wayfoldview.h"
#include "list/waypointrows.h"
#include "map/mapsettings.h"
#include "pages/cachepage.h"
#include "settings/settingspropsheet.h"
#include "userdata/userdatacommands.h"
#include "viewer/pageviewdlg.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>

#include <algorithm>

CListController::CListController(CWayfoldDoc* pDoc, CWayfoldView* pView, QObject* parent)
    : QObject(parent), m_pDoc(pDoc), m_pView(pView)
{
    connect(m_pView, &CWayfoldView::rowActivated, this, &CListController::OpenCachePage);
}

void CListController::OnSettings()
{
    // Over whichever window asked: the list, or the page viewer running on it.
    QWidget* parent = QApplication::activeModalWidget();
    CSettingsPropSheet sheet(QStringLiteral("Settings"), parent ? parent : m_pView->window(),
                             CSettingsPropSheet::kPageHomePos);
    if (sheet.DoModal() != QDialog::Accepted)
        return;
    sheet.StoreTypedHome();
    WriteSettingsAfterOk(sheet.ChosenSettings(), sheet.ShownSettings());
    WriteChangedMapSettings(sheet.ChosenMap(), sheet.ShownMap());
    m_pView->OnHomeChanged();
    emit settingsApplied();
}

void CListController::RunPageViewer(CPageViewDlg& dlg)
{
    connect(&dlg, &CPageViewDlg::exportRequested, this, &CListController::exportRequested);
    connect(&dlg, &CPageViewDlg::informationRequested, this,
            &CListController::informationRequested);
    connect(&dlg, &CPageViewDlg::settingsRequested, this, &CListController::OnSettings);
    connect(&dlg, &CPageViewDlg::aboutRequested, this, &CListController::aboutRequested);
    connect(&dlg, &CPageViewDlg::exitRequested, this, &CListController::exitRequested);
    dlg.DoModal();
}

void CListController::OpenCachePage(int row)
{
    if (!m_pDoc || row < 0 || row >= m_pView->GetItemCount())
        return;
    // The row's own record: of two waypoints of one name, each row shows its own.
    const QString name = m_pView->GetItemText(row, kColumnWaypoint);
    const int record = m_pView->RecordIndexOfRow(row);
    const CachePage pages = BuildCachePage(*m_pDoc, record);
    // A page is read from its file when it is asked for: a file changed
    // since the open has no page to give, and is offered to be read again.
    if (m_pDoc->SourceChanged()) {
        const int source = m_pDoc->SourceOfRecord(record);
        const QString path = source >= 0 ? m_pDoc->Source(source).strPath : m_pDoc->m_strFilePath;
        if (UiServices().AskYesNo(QStringLiteral("The file \"") + path +
                                  QStringLiteral("\" has changed since it was opened. Open it "
                                                 "again?")))
            emit reopenRequested();
        return;
    }
    // The page is made: the record's parse is not held while it is shown
    // (nothing here holds a node of it, and a page made again parses anew).
    m_pDoc->ReleaseRecordParses();
    CPageViewDlg dlg(pages.strPage, m_pView->window());
    if (m_pUserData) {
        // The page's own menu of the user's data; a change shows on the page
        // at once, as in the list and on the map.
        dlg.m_onMenus = [this, record, &dlg](QMenuBar& bar) {
            QMenu* menu = bar.addMenu(QStringLiteral("&Your data"));
            menu->setObjectName(QStringLiteral("userDataMenu"));
            connect(menu, &QMenu::aboutToShow, menu, [this, menu, record, &dlg] {
                menu->clear();
                m_pUserData->AddMenuItems(*menu, record);
                for (QAction* action : menu->actions()) {
                    action->setShortcutContext(Qt::WindowShortcut);
                    connect(action, &QAction::triggered, &dlg, [this, action, record, &dlg] {
                        m_pUserData->RunMenuItem(action, record, &dlg);
                    });
                }
            });
            // The keys work before the menu was first opened.
            emit menu->aboutToShow();
        };
        connect(m_pUserData, &CUserDataCommands::userDataChanged, &dlg,
                [this, record, &dlg](const std::vector<int>& records, bool) {
                    if (!records.empty() &&
                        std::find(records.begin(), records.end(), record) == records.end())
                        return;
                    const CachePage again = BuildCachePage(*m_pDoc, record);
                    dlg.m_strPage = again.strPage;
                    dlg.m_strHints = again.strHintsPage;
                    dlg.ShowPage(again.strPage);
                });
    }
    dlg.m_strHints = pages.strHintsPage;
    // "GC30YCR Aussicht am Kohlberg": the window says which cache it shows.
    const QString title = m_pView->GetItemText(row, kColumnDescription);
    dlg.m_strTitle = title.isEmpty() ? name : name + u' ' + title;
    RunPageViewer(dlg);
}
