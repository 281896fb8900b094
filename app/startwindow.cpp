/*
 * Builds a window that lists the GPX files found under a root folder and hands the user's choice
 * to the application object. The constructor creates and connects the widgets before it calls
 * Scan, which fills the list and writes the caption. Rows show a path relative to the root but
 * keep the full path under Qt::UserRole, and opening reads that stored path. The tick boxes are
 * the only record of what is picked, so no second list has to be kept in step.
 */
#include "app/startwindow.h"

#include "app/appicon.h"
#include "app/filescan.h"
#include "app/wayfoldapp.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QVBoxLayout>

CStartWindow::CStartWindow(CWayfoldApp* pApp, const QString& root, QWidget* parent)
    : QMainWindow(parent), m_pApp(pApp), m_strRoot(root)
{
    setObjectName(QStringLiteral("CStartWindow"));
    setWindowTitle(QStringLiteral("Wayfold"));
    setWindowIcon(AppIcon());

    QMenu* tools = menuBar()->addMenu(QStringLiteral("&Tools"));
    QAction* about = tools->addAction(QStringLiteral("About Wayfold..."));
    about->setObjectName(QStringLiteral("about"));
    connect(about, &QAction::triggered, m_pApp, &CWayfoldApp::OnAppAbout);
    QAction* exit = tools->addAction(QStringLiteral("Exit"));
    exit->setObjectName(QStringLiteral("exit"));
    exit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    connect(exit, &QAction::triggered, this, &QWidget::close);

    // Opening another file is possible from here as from the list.
    auto* open = new QAction(this);
    open->setObjectName(QStringLiteral("open"));
    open->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    // The action sits in no menu, so adding it to the window is what makes its shortcut work here.
    addAction(open);
    connect(open, &QAction::triggered, this, [this] { m_pApp->OnFileOpen(); });

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    m_pCaption = new QLabel(central);
    // The caption includes a folder name, which must not be read as markup if it holds characters
    // such as < or &.
    m_pCaption->setTextFormat(Qt::PlainText);
    m_pCaption->setWordWrap(true);
    layout->addWidget(m_pCaption);
    m_pList = new QListWidget(central);
    m_pList->setObjectName(QStringLiteral("files"));
    layout->addWidget(m_pList, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_pOpenTicked = new QPushButton(QStringLiteral("Open &Ticked"), central);
    m_pOpenTicked->setObjectName(QStringLiteral("openTicked"));
    m_pOpenTicked->setEnabled(false);
    buttons->addWidget(m_pOpenTicked);
    m_pOpen = new QPushButton(QStringLiteral("Open..."), central);
    // The Ctrl+O action has the same object name, so a lookup by name must also ask for a
    // QPushButton.
    m_pOpen->setObjectName(QStringLiteral("open"));
    buttons->addWidget(m_pOpen);
    layout->addLayout(buttons);
    setCentralWidget(central);

    connect(m_pList, &QListWidget::itemActivated, this, &CStartWindow::OnItemActivated);
    // Counts the ticks afresh on each change, so clearing one of two ticks leaves the button
    // enabled and clearing the last disables it.
    connect(m_pList, &QListWidget::itemChanged, this,
            [this] { m_pOpenTicked->setEnabled(!TickedFiles().isEmpty()); });
    connect(m_pOpenTicked, &QPushButton::clicked, this, [this] {
        const QStringList files = TickedFiles();
        if (!files.isEmpty())
            m_pApp->OpenDocumentFiles(files);
    });
    connect(m_pOpen, &QPushButton::clicked, this, [this] { m_pApp->OnFileOpen(); });

    resize(480, 360);
    Scan();
}

// Appends to the list without clearing it, so a second call would show the files twice.
void CStartWindow::Scan()
{
    // The scan is quick for a usual documents folder; a progress window comes
    // up only when it takes long, and cancelling it keeps what was found.
    QProgressDialog progress(QStringLiteral("Looking for Gpx files..."), QStringLiteral("Cancel"),
                             0, 0, this);
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(700);
    const QStringList files = ScanGpxFiles(m_strRoot, CFileScanLimits(), [&](int folders) {
        // Events are handled only at counts such as 16, 32 and 48, which keeps their cost off the
        // folders between.
        if (folders % 16 == 0) {
            progress.setValue(0);
            QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        }
        return !progress.wasCanceled();
    });
    const QDir root(m_strRoot);
    for (const QString& path : files) {
        // With root /home/u/Docs, the file /home/u/Docs/trips/a.gpx is shown as trips/a.gpx.
        auto* item = new QListWidgetItem(QDir::toNativeSeparators(root.relativeFilePath(path)));
        item->setData(Qt::UserRole, path);
        item->setToolTip(QDir::toNativeSeparators(path));
        // A tick (a click on its box, or Space) picks the file for a set.
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
        // The item joins the list only once its data and check state are set, so filling the list
        // does not raise itemChanged for them.
        m_pList->addItem(item);
    }
    const QString folder = QDir::toNativeSeparators(m_strRoot);
    if (m_pList->count() > 0) {
        m_pCaption->setText(QStringLiteral("Gpx Files in ") + folder);
        m_pList->setCurrentRow(0);
    } else {
        m_pCaption->setText(QStringLiteral("No Gpx Files in ") + folder +
                            QStringLiteral(". Use Open... to pick a file elsewhere."));
    }
}

QStringList CStartWindow::Files() const
{
    QStringList files;
    for (int i = 0; i < m_pList->count(); ++i)
        files << m_pList->item(i)->data(Qt::UserRole).toString();
    return files;
}

// Walks the rows from the top, so ticking the third and then the first still gives the first, then
// the third.
QStringList CStartWindow::TickedFiles() const
{
    QStringList files;
    for (int i = 0; i < m_pList->count(); ++i)
        if (m_pList->item(i)->checkState() == Qt::Checked)
            files << m_pList->item(i)->data(Qt::UserRole).toString();
    return files;
}

// Opens this row alone as a set of one, whatever is ticked elsewhere.
void CStartWindow::OnItemActivated(QListWidgetItem* item)
{
    if (item)
        m_pApp->OpenDocumentFile(item->data(Qt::UserRole).toString());
}
