#pragma once
// The help window: the bundled help page in a browser of its own, opened at a
// topic and left open beside the program.

#include <QRect>
#include <QSize>
#include <QString>
#include <QTextBrowser>

class CHelpWindow : public QTextBrowser
{
    Q_OBJECT
public:
    explicit CHelpWindow(QWidget* parent = nullptr);

    // Shows the help page scrolled to the anchor `topic`; at its top when the
    // topic is empty or unknown.
    void ShowTopic(const QString& topic);
    // The topic shown last.
    QString Topic() const { return m_strTopic; }

private:
    void OnAnchorClicked(const QUrl& url);

    QString m_strTopic;
};

// The help entry point. Takes a command line "file:NAME#topic" (the program
// asks for "file:wayfold.htm#view" and the like), shows the one help window at
// that topic, raising it when it is already open, and returns at once. A line
// without a topic opens the page at its top. Asked for while a modal dialog
// runs, the window belongs to that dialog, so the dialog does not block it.
void StartHelpViewer(const QString& commandLine);
// The help window, or nullptr while none was opened.
CHelpWindow* HelpWindow();
// The topic of a help command line: what follows the first "#", or empty.
QString HelpTopicOf(const QString& commandLine);
// Where a new help window's frame of `size` goes beside the frame `anchor`
// of the window it helps with, on a screen of `available` room: on its right
// when there is room, else on its left, else centred on it; top-aligned with
// it, and moved inside `available` as far as its size allows.
QRect HelpWindowPlace(const QRect& anchor, const QSize& size, const QRect& available);
