#pragma once
// The user-facing services of the desktop program, on Qt dialogs: message
// boxes, the wait cursor, the help window, links handed to the desktop and the
// save-file dialog.

#include "common/uiservices.h"

class QWidget;

class CQtUiServices : public IUiServices
{
public:
    // A message box captioned "Wayfold" with the text and an OK button.
    void ShowMessage(const QString& text) override;
    // Yes and No, No the default.
    bool AskYesNo(const QString& text) override;
    void BeginWaitCursor() override;
    void EndWaitCursor() override;
    // Opens the help window at the command line's topic, without blocking.
    void StartHelp(const QString& commandLine) override;
    // Only web and mail addresses leave the program; anything else is dropped.
    void OpenExternalUrl(const QUrl& url) override;
    QString GetSaveFileName(const QString& title, const QString& folder, const QStringList& filters,
                            const QString& defaultSuffix, int* selectedFilter) override;
};

// The window dialogs should sit on: the active window, if any.
QWidget* DialogParent();

class QMessageBox;
// Widens the box's text to its longest line (within the screen), so that a
// message naming a long path is never cut.
void FitMessageWidth(QMessageBox& box);

class QFileDialog;
// Gives a file dialog (the program's own, not the desktop's) room for its
// columns: kFileDialogSize, or what its screen leaves, and the size, type
// and date columns of its detail view fitted to their texts as the folder's
// files arrive, the name column taking the rest.
void FitFileDialog(QFileDialog& dialog);
inline constexpr int kFileDialogWidth = 960;
inline constexpr int kFileDialogHeight = 560;
