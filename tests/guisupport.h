#pragma once
// What the GUI tests share: a list shown on a document, the user's clicks on
// its rows and headers and on the settings sheet, and drivers for the modal
// windows those clicks open (dialogs, the context menu, the page viewer).
// Everything runs real widgets on the offscreen platform.

#include "testsupport.h"

#include "app/listcontroller.h"
#include "app/wayfoldapp.h"
#include "document/wayfolddoc.h"
#include "list/wayfoldview.h"
#include "list/waypointrows.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QImage>
#include <QMenu>
#include <QPoint>
#include <QSize>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <memory>

class CFilterBar;
class CMainFrame;
class CMapWidget;
class CPageViewDlg;
class CSettingsPropSheet;
class CPropertySheet;
class QComboBox;
class QDialog;
class QLineEdit;
class QListWidget;

// ---- Modal dialogs -----------------------------------------------------------

// How a RunModal went: whether a modal dialog came up, and whether the driver
// left it open (it was then cancelled).
struct ModalRun
{
    bool seen = false;
    bool leftOpen = false;
};

// Runs `open`, which starts a modal dialog, and `drive` on that dialog once its
// loop runs. A dialog the driver leaves open is cancelled.
ModalRun RunModal(const std::function<void()>& open, const std::function<void(QDialog*)>& drive);

// ---- Controls and commands by name -------------------------------------------

// The one child of `parent` of type T named `name` (a control, a page, a
// dialog's field). A name that is missing or given twice ends the test run,
// since every later step would drive the wrong control.
template <typename T> T* Child(const QObject& parent, const char* name)
{
    const QList<T*> found = parent.findChildren<T*>(QString::fromLatin1(name));
    if (found.size() != 1)
        qFatal("%d children named \"%s\"", int(found.size()), name);
    return found.constFirst();
}
// The command named `name` among `widget`'s own actions (a window's
// commands, a menu's items); ends the test run when there is none.
QAction* NamedAction(const QWidget& widget, const char* name);

// ---- The list -------------------------------------------------------------

// A list view on `doc`, shown and filled as after an open, with the
// controller that opens a row's page.
struct ShownView
{
    explicit ShownView(CWayfoldDoc& doc);
    std::unique_ptr<CWayfoldView> view;
    std::unique_ptr<CListController> controller;
};

// The set-up most list tests share: a clean environment, the home position
// (lat, lon), a document opened from `gpx` (measured from that home) and a
// list shown on it.
struct ShownList
{
    ShownList(const QByteArray& gpx, double dHomeLat, double dHomeLon);
    // Without a home position: measured from 0, 0.
    explicit ShownList(const QByteArray& gpx) : ShownList(gpx, 0.0, 0.0) {}

    TestEnv env;
    CWayfoldDoc doc;
    std::unique_ptr<CWayfoldView> view;
    std::unique_ptr<CListController> controller;
};

// The main window on three caches around Amsterdam, in file order, the list
// sorted by name, with the reference points "Home" in Amsterdam (the stored
// home) and "Far" in Cape Town. Needs a TestEnv.
struct ListFixture
{
    ListFixture();
    ~ListFixture();

    CWayfoldView& View();
    // The Distance texts the rows must show when measured from (lat, lon).
    QStringList ExpectedDistances(double lat, double lon);
    // Runs the "Settings..." command and `drive` on the sheet it opens.
    ModalRun RunSettings(const std::function<void(CSettingsPropSheet&)>& drive);

    CWayfoldDoc doc;
    std::unique_ptr<CMainFrame> frame;
};

// The program's main window as a user opens it: `gpx` written as `name` in
// a folder of its own (also the documents folder), opened by the
// application as from the command line, and shown; resized to `size` when
// one is given. Needs a TestEnv.
struct ShownMainWindow
{
    explicit ShownMainWindow(const QByteArray& gpx, const QString& name = "shown.gpx",
                             const QSize& size = QSize());

    QTemporaryDir dir;
    QString path;
    CWayfoldApp app;
    CMainFrame* frame = nullptr;
    CFilterBar* bar = nullptr;
    CWayfoldView* view = nullptr;
    CMapWidget* map = nullptr;
};

// The icon of row `row` as ARGB32 pixels; a null image when it has none.
QImage RowIcon(const CWayfoldView& view, int row);
// The texts of one column, top row first.
QStringList ColumnTexts(const CWayfoldView& view, int column);
// The shown row whose waypoint has that name, or -1.
int RowOf(const CWayfoldView& view, const QString& name);
// The middle of a row's cell in `column`, in viewport coordinates.
QPoint RowPoint(const CWayfoldView& view, int row, int column = 1);

// A left click on the middle of header section `column`.
void ClickHeader(CWayfoldView& view, int column);
// A left click on a row at `at` (viewport coordinates). A click on a row
// opens that cache's page in a modal viewer; it is closed as soon as it is
// up, so that the test can look at the selection.
void ClickRow(CWayfoldView& view, const QPoint& at);
// A right click: the press (which selects) and the context menu request that
// the window system makes of it.
void RightClick(CWayfoldView& view, const QPoint& at);

// ---- The settings sheet and other dialogs -----------------------------------

// A click on the sheet's tab `index`.
void ClickTab(CPropertySheet& sheet, int index);
// The OK, Cancel or Help button of a dialog's button box.
QPushButton* DialogButton(QDialog& dialog, QDialogButtonBox::StandardButton which);
// The item texts of a combo box or list, top first.
QStringList Items(const QComboBox* combo);
QStringList Items(const QListWidget* list);
// Types `text` over what `edit` holds, key by key as the user does, so that
// its length limit applies and it hears of the edit; empty clears it.
void TypeText(QLineEdit* edit, const QString& text);
// Clicks the one item of exactly that text; fails the test when there is not
// exactly one.
void SelectRow(QListWidget* list, const QString& text);

// ---- The context menu and the page viewer ----------------------------------

// Answers what comes up modally while it lives: the context menu with the
// item `choice` (or Escape when empty), each page viewer by recording its
// pages and running `onViewer` (which closes it by default).
class CModalDriver : public QObject
{
public:
    CModalDriver();

    QString choice;
    QStringList menuItems; // the item texts of the last menu, "" for a separator
    int menus = 0;
    QPoint menuTopRight;
    QStringList pages, hints;
    std::function<void(CPageViewDlg&)> onViewer;

private:
    void Poll();
    QTimer m_timer;
};
