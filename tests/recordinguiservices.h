#pragma once
// The test double of the UI services: records every request and answers
// from a script, so that a test (or a fuzz target, or a benchmark) can say
// what the user would have been asked and what they answer.

#include "common/uiservices.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QUrl>

// Answers questions from `yesNoAnswers` (front first, then `defaultYesNo`)
// and save dialogs from `saveFileAnswers` (path and filter index, front
// first, then a cancel). Messages can also be echoed to standard error.
class RecordingUiServices : public CMessageRecorder
{
public:
    bool AskYesNo(const QString& text) override
    {
        questions << text;
        if (!yesNoAnswers.isEmpty())
            return yesNoAnswers.takeFirst();
        return defaultYesNo;
    }
    void BeginWaitCursor() override
    {
        ++waitCursorDepth;
        ++waitCursorCount;
    }
    void EndWaitCursor() override { --waitCursorDepth; }
    void StartHelp(const QString& commandLine) override { helpRequests << commandLine; }
    void OpenExternalUrl(const QUrl& url) override { openedUrls << url; }
    QString GetSaveFileName(const QString& title, const QString& folder, const QStringList& filters,
                            const QString& defaultSuffix, int* selectedFilter) override
    {
        saveFileRequests.append({title, folder, filters, defaultSuffix});
        if (saveFileAnswers.isEmpty())
            return QString();
        const auto answer = saveFileAnswers.takeFirst();
        if (selectedFilter)
            *selectedFilter = answer.second;
        return answer.first;
    }

    // Forgets every request and every scripted answer.
    void Clear()
    {
        messages.clear();
        questions.clear();
        yesNoAnswers.clear();
        waitCursorDepth = 0;
        waitCursorCount = 0;
        helpRequests.clear();
        openedUrls.clear();
        saveFileRequests.clear();
        saveFileAnswers.clear();
    }

    QStringList questions;
    QList<bool> yesNoAnswers;
    bool defaultYesNo = false;
    int waitCursorDepth = 0;
    int waitCursorCount = 0;
    QStringList helpRequests;
    QList<QUrl> openedUrls;
    struct SaveFileRequest
    {
        QString title, folder;
        QStringList filters;
        QString defaultSuffix;
    };
    QList<SaveFileRequest> saveFileRequests;
    QList<QPair<QString, int>> saveFileAnswers;
};
