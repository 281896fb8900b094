#include "app/helpwindow.h"

#include "app/qtuiservices.h"

#include <QApplication>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QUrl>

#include <algorithm>

namespace {
const QUrl kHelpPage(QStringLiteral("qrc:/help/wayfold.htm"));
QPointer<CHelpWindow> g_pHelpWindow;
} // namespace

CHelpWindow::CHelpWindow(QWidget* parent) : QTextBrowser(parent)
{
    setWindowFlag(Qt::Window);
    setWindowTitle(QStringLiteral("Wayfold Help"));
    // Help stays beside the program but never keeps it running on its own.
    setAttribute(Qt::WA_QuitOnClose, false);
    setOpenLinks(false);
    connect(this, &QTextBrowser::anchorClicked, this, &CHelpWindow::OnAnchorClicked);
    setSource(kHelpPage);
    resize(520, 600);
    // Escape closes it, as it closes every other window of the program.
    auto* close = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    close->setContext(Qt::WindowShortcut);
    connect(close, &QShortcut::activated, this, &QWidget::close);
}

void CHelpWindow::ShowTopic(const QString& topic)
{
    m_strTopic = topic;
    verticalScrollBar()->setValue(0);
    if (!topic.isEmpty())
        scrollToAnchor(topic);
}

void CHelpWindow::OnAnchorClicked(const QUrl& url)
{
    // The page links to its own topics (the browser hands them over resolved
    // against the page); web addresses go to the desktop.
    const bool inPage =
        url.isRelative() ? url.path().isEmpty() : url.adjusted(QUrl::RemoveFragment) == kHelpPage;
    if (inPage) {
        ShowTopic(url.fragment());
        return;
    }
    CQtUiServices().OpenExternalUrl(url);
}

QString HelpTopicOf(const QString& commandLine)
{
    const qsizetype hash = commandLine.indexOf(QLatin1Char('#'));
    return hash < 0 ? QString() : commandLine.mid(hash + 1).trimmed();
}

namespace {
bool IsWindowOf(const QWidget* ancestor, const QWidget* widget)
{
    for (const QWidget* w = widget; w; w = w->parentWidget())
        if (w == ancestor)
            return true;
    return false;
}
} // namespace

void StartHelpViewer(const QString& commandLine)
{
    // Help asked for from a modal dialog must be usable while the dialog
    // runs, so it becomes that dialog's own window (and goes with it); a
    // window that such a dialog would block is made anew.
    QWidget* modal = QApplication::activeModalWidget();
    if (g_pHelpWindow && modal && !IsWindowOf(modal, g_pHelpWindow))
        delete g_pHelpWindow.data();
    if (!g_pHelpWindow) {
        g_pHelpWindow = new CHelpWindow(modal);
        g_pHelpWindow->setAttribute(Qt::WA_DeleteOnClose);
        // Beside the window it helps with, not wherever the desktop puts a
        // new window (often over the list's corner). Later calls leave it
        // where the user moved it.
        const QWidget* anchor = modal ? modal : QApplication::activeWindow();
        if (anchor && anchor != g_pHelpWindow && anchor->screen()) {
            // The help window's frame is not known before it is shown; the
            // helped window's is the best guess.
            const QSize frame = anchor->frameGeometry().size() - anchor->size();
            const QRect place =
                HelpWindowPlace(anchor->frameGeometry(), g_pHelpWindow->size() + frame,
                                anchor->screen()->availableGeometry());
            g_pHelpWindow->move(place.topLeft());
        }
    }
    g_pHelpWindow->show();
    g_pHelpWindow->raise();
    g_pHelpWindow->activateWindow();
    g_pHelpWindow->ShowTopic(HelpTopicOf(commandLine));
}

QRect HelpWindowPlace(const QRect& anchor, const QSize& size, const QRect& available)
{
    QRect place(QPoint(anchor.right() + 1, anchor.top()), size);
    if (place.right() > available.right()) {
        place.moveRight(anchor.left() - 1);
        if (place.left() < available.left())
            place.moveCenter(anchor.center());
    }
    // Inside the screen, its top-left corner first when it is too large.
    place.moveRight(std::min(place.right(), available.right()));
    place.moveBottom(std::min(place.bottom(), available.bottom()));
    place.moveLeft(std::max(place.left(), available.left()));
    place.moveTop(std::max(place.top(), available.top()));
    return place;
}

CHelpWindow* HelpWindow()
{
    return g_pHelpWindow.data();
}
