/*
 * Sets up list views and main windows for the tests, drives them with simulated mouse and key
 * events, and answers the modal windows that come up. A modal window holds up the call that opened
 * it, so the answer has to be arranged beforehand and runs from a timer inside the window's own
 * event loop. RunModal does this for one expected dialog, while CModalDriver keeps polling for
 * menus and page viewers as long as it lives. The set-up constructors put settings and home
 * position in place before they open a document, since both are read from then on.
 */
#include "guisupport.h"

#include "app/listcontroller.h"
#include "app/mainframe.h"
#include "common/settingsstore.h"
#include "geo/distance.h"
#include "list/filterbar.h"
#include "list/waypointrows.h"
#include "map/mapwidget.h"
#include "settings/settingspropsheet.h"
#include "viewer/pageviewdlg.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

namespace {

void ShowAndFill(CWayfoldView& view)
{
    // A fixed size gives rows and headers a known room, and the wait makes sure the window is up
    // before a test clicks at positions in it.
    view.resize(700, 300);
    view.show();
    view.OnInitialUpdate();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
}

} // namespace

QAction* NamedAction(const QWidget& widget, const char* name)
{
    const QList<QAction*> actions = widget.actions();
    for (QAction* action : actions)
        if (action->objectName() == QLatin1String(name))
            return action;
    qFatal("no action named \"%s\"", name);
    // Not reached, as qFatal ends the process.
    return nullptr;
}

// The controller works on the view, so the view is declared and built first and is destroyed last.
ShownView::ShownView(CWayfoldDoc& doc)
    : view(std::make_unique<CWayfoldView>(&doc)),
      controller(std::make_unique<CListController>(&doc, view.get()))
{
    ShowAndFill(*view);
}

ShownList::ShownList(const QByteArray& gpx, double dHomeLat, double dHomeLon)
{
    // Set before OpenGpx, because the distances of the opened caches are measured from this
    // position.
    g_dHomeLat = dHomeLat;
    g_dHomeLon = dHomeLon;
    OpenGpx(doc, gpx);
    view = std::make_unique<CWayfoldView>(&doc);
    controller = std::make_unique<CListController>(&doc, view.get());
    ShowAndFill(*view);
}

ShownMainWindow::ShownMainWindow(const QByteArray& gpx, const QString& name, const QSize& size)
{
    path = dir.filePath(name);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(gpx), gpx.size());
    // Closing flushes the bytes to disk before the application opens the same path.
    file.close();
    QVERIFY(app.InitInstance({path}, dir.path()));
    frame = app.MainFrame();
    QVERIFY(frame);
    // The default QSize() is invalid, which leaves the frame at the size it chose itself.
    if (size.isValid())
        frame->resize(size);
    frame->show();
    bar = frame->FilterBar();
    view = frame->View();
    map = frame->MapDock()->Map();
}

ListFixture::ListFixture()
{
    // The order matters: points and home name are stored first, ReadSettingsAtStartup then takes
    // them up, and only then is the document opened and the window built on it.
    StorePoint("Home", "52.370000", "4.890000");
    StorePoint("Far", "-33.900000", "18.400000");
    StoreHomeName("Home");
    ReadSettingsAtStartup();
    WriteSortKey(kSortByName);
    // The file order GC3, GC1, GC2 differs from the order by name, so a test that confuses row
    // numbers with record indexes fails.
    OpenGpx(doc, GpxFile(Wpt("52.5", "4.9", "GC3", "Geocache") +
                         Wpt("52.38", "4.88", "GC1", "Geocache") +
                         Wpt("51.9", "4.5", "GC2", "Geocache")));
    frame = std::make_unique<CMainFrame>(nullptr, &doc);
    frame->View()->OnInitialUpdate();
}

// Defined here, where CMainFrame is a complete type; the header only declares it, and unique_ptr
// could not delete it there.
ListFixture::~ListFixture() = default;

CWayfoldView& ListFixture::View()
{
    return *frame->View();
}

QStringList ListFixture::ExpectedDistances(double lat, double lon)
{
    QStringList texts;
    for (int row = 0; row < View().GetItemCount(); ++row) {
        // Goes from row to record through the view, so the texts follow the sort order in force at
        // the time of the call.
        const CWaypoint* w = doc.GetWaypoint(View().RecordIndexOfRow(row));
        double distance = 0, bearing = 0;
        ComputeDistanceBearing(lat, lon, w->m_dLat, w->m_dLon, distance, bearing);
        texts << FormatDistance(distance);
    }
    return texts;
}

ModalRun ListFixture::RunSettings(const std::function<void(CSettingsPropSheet&)>& drive)
{
    // trigger() returns only once the sheet is closed; `drive` runs meanwhile, from RunModal's
    // timer.
    return RunModal([&] { frame->SettingsAction()->trigger(); },
                    [&](QDialog* d) {
                        auto* sheet = qobject_cast<CSettingsPropSheet*>(d);
                        QVERIFY(sheet);
                        drive(*sheet);
                    });
}

QImage RowIcon(const CWayfoldView& view, int row)
{
    // Converted to one fixed pixel format so that images can be compared whatever format the
    // pixmap has.
    return view.model()
        ->index(row, kColumnWaypoint)
        .data(Qt::DecorationRole)
        .value<QPixmap>()
        .toImage()
        .convertToFormat(QImage::Format_ARGB32);
}

QStringList ColumnTexts(const CWayfoldView& view, int column)
{
    QStringList texts;
    for (int r = 0; r < view.GetItemCount(); ++r)
        texts << view.GetItemText(r, column);
    return texts;
}

int RowOf(const CWayfoldView& view, const QString& name)
{
    // The first row wins when a name occurs twice.
    return int(ColumnTexts(view, kColumnWaypoint).indexOf(name));
}

QPoint RowPoint(const CWayfoldView& view, int row, int column)
{
    return view.visualRect(view.model()->index(row, column)).center();
}

void ClickHeader(CWayfoldView& view, int column)
{
    QHeaderView* header = view.header();
    // The middle of a section keeps clear of its edges, where a press would start a resize. The
    // viewport position takes horizontal scrolling into account.
    const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                    header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, at);
}

void ClickRow(CWayfoldView& view, const QPoint& at)
{
    // Queued before the click, which does not return while the viewer's modal loop runs; the timer
    // fires inside that loop.
    QTimer::singleShot(0, [] {
        if (QWidget* modal = QApplication::activeModalWidget())
            modal->close();
    });
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, at);
}

void RightClick(CWayfoldView& view, const QPoint& at)
{
    QTest::mouseClick(view.viewport(), Qt::RightButton, {}, at);
    // A simulated click brings no context menu event with it, so one is sent by hand. It needs the
    // position both in the viewport and on the screen, the latter being where a menu usually
    // opens.
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, view.viewport()->mapToGlobal(at));
    QApplication::sendEvent(view.viewport(), &event);
}

ModalRun RunModal(const std::function<void()>& open, const std::function<void(QDialog*)>& drive)
{
    ModalRun run;
    // A timer of our own, stopped below, so that a dialog that never opens
    // leaves nothing behind to fire later.
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dlg)
            return;
        run.seen = true;
        drive(dlg);
        // A driver that closed the dialog leaves it hidden. Otherwise reject() ends its loop,
        // without which open() below would never return.
        if (dlg->isVisible()) {
            run.leftOpen = true;
            dlg->reject();
        }
    });
    // Started first, as open() blocks; the timeout can fire only when an event loop runs, which is
    // the dialog's.
    timer.start(0);
    open();
    timer.stop();
    return run;
}

void ClickTab(CPropertySheet& sheet, int index)
{
    QTabBar* bar = sheet.findChild<QTabWidget*>()->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
}

QPushButton* DialogButton(QDialog& dialog, QDialogButtonBox::StandardButton which)
{
    return dialog.findChild<QDialogButtonBox*>()->button(which);
}

QStringList Items(const QComboBox* combo)
{
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    return items;
}

QStringList Items(const QListWidget* list)
{
    QStringList items;
    for (int i = 0; i < list->count(); ++i)
        items << list->item(i)->text();
    return items;
}

void TypeText(QLineEdit* edit, const QString& text)
{
    // With everything selected the first key replaces the old text. Typing an empty string would
    // send no key at all, hence Delete.
    edit->selectAll();
    if (text.isEmpty())
        QTest::keyClick(edit, Qt::Key_Delete);
    else
        QTest::keyClicks(edit, text);
}

void SelectRow(QListWidget* list, const QString& text)
{
    const auto found = list->findItems(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    QCOMPARE(found.size(), 1);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(found.front()).center());
}

CModalDriver::CModalDriver() : onViewer([](CPageViewDlg& dlg) { dlg.reject(); })
{
    // The timer repeats, since a test may open several menus and viewers one after another.
    m_timer.setInterval(5);
    connect(&m_timer, &QTimer::timeout, this, &CModalDriver::Poll);
    m_timer.start();
}

void CModalDriver::Poll()
{
    if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
        if (!menu->isVisible() || menu->property("driven").toBool())
            return;
        // The mark sits on the widget itself, so later polls pass over a menu already answered
        // while a new one starts unmarked.
        menu->setProperty("driven", true);
        ++menus;
        menuItems.clear();
        QAction* chosen = nullptr;
        for (QAction* action : menu->actions()) {
            menuItems << action->text();
            if (action->text() == choice)
                chosen = action;
        }
        // topRight() is the last pixel inside: a menu at x 100 and 80 wide ends at 179, and the
        // added 1 gives 180, the first column beside it. Taken before the click, which closes the
        // menu.
        menuTopRight = menu->geometry().topRight() + QPoint(1, 0);
        if (chosen)
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(chosen).center());
        else
            QTest::keyClick(menu, Qt::Key_Escape);
        return;
    }
    auto* viewer = qobject_cast<CPageViewDlg*>(QApplication::activeModalWidget());
    if (viewer && viewer->isVisible() && !viewer->property("driven").toBool()) {
        viewer->setProperty("driven", true);
        // Recorded before onViewer runs, since that normally closes the viewer.
        pages << viewer->m_strPage;
        hints << viewer->m_strHints;
        // Out of this timer's slot, so that the poll goes on if the answer
        // opens another modal window.
        QTimer::singleShot(0, viewer, [this, viewer] { onViewer(*viewer); });
    }
}
