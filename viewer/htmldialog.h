#pragma once
// A dialog that hosts the HTML control over its whole client area, loads page
// texts into it, and turns the control's two requests (a link was clicked, a
// picture is needed) into two hooks that a derived window overrides. The
// default picture hook answers with the built-in pictures.

#include <QDialog>
#include <QSize>
#include <QString>

#include "viewer/htmlview.h"

class QVBoxLayout;

class CHtmlDialog : public QDialog
{
    Q_OBJECT
public:
    // The size of a viewer when none was kept from an earlier one.
    static constexpr QSize kDefaultSize = QSize(720, 800);
    // What a screen leaves free around the window for its frame and title.
    static constexpr QSize kFrameAllowance = QSize(40, 60);
    // `size` cut to a screen of `available` size with its frame; a screen
    // too small for the window still gives 100 by 100.
    static QSize FittedSize(const QSize& size, const QSize& available);

    explicit CHtmlDialog(QWidget* parent = nullptr);
    ~CHtmlDialog() override;

    // Shows the window modally and returns when it is closed.
    int DoModal() { return exec(); }

    // Replaces whatever the control shows by `strPage`, from the top; nothing
    // of the page before (position, selection) survives.
    void ShowPage(const QString& strPage);

    // Null until the window has opened (or without a control).
    CHtmlView* HtmlControl() const { return m_pHtml; }

protected:
    // Runs once, when the window opens: makes the control. Derived windows
    // call this first and then set up the rest.
    virtual void OnInitDialog();
    // A link with target `strTarget` was clicked. 0: dealt with, the control
    // must not follow it; nonzero: the control follows it. This one lets it.
    virtual int OnLink(const QString& strTarget);
    // The lookup of built-in pictures: answers the request with the decoded,
    // squared picture (or with a failure when it does not decode) and returns
    // 1; for a name that is not built in it tells the control so and
    // returns 0, passing the request on.
    virtual int OnInlineImage(CInlineImageRequest& request);
    // Makes the control over the whole client area and gives it the focus.
    virtual void CreateHtmlControl();

    void showEvent(QShowEvent* event) override;
    // Keeps the window's size in the profile for the next one.
    void done(int result) override;

    CHtmlView* m_pHtml = nullptr;
    QVBoxLayout* m_pLayout;

private:
    bool m_bInitialised = false;
};
