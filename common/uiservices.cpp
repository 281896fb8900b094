#include "common/uiservices.h"

#include <cstdio>

IUiServices::~IUiServices() = default;

namespace {
RecordingUiServices& DefaultServices()
{
    static RecordingUiServices services;
    return services;
}
IUiServices* g_pServices = nullptr;
} // namespace

IUiServices& UiServices()
{
    return g_pServices ? *g_pServices : DefaultServices();
}

void SetUiServices(IUiServices* services)
{
    g_pServices = services;
}

void RecordingUiServices::ShowMessage(const QString& text)
{
    messages << text;
    if (echoToStderr) {
        std::fputs(text.toUtf8().constData(), stderr);
        std::fputc('\n', stderr);
    }
}

bool RecordingUiServices::AskYesNo(const QString& text)
{
    questions << text;
    if (!yesNoAnswers.isEmpty())
        return yesNoAnswers.takeFirst();
    return defaultYesNo;
}

QString RecordingUiServices::GetSaveFileName(const QString& title, const QString& folder,
                                             const QStringList& filters,
                                             const QString& defaultSuffix, int* selectedFilter)
{
    saveFileRequests.append({title, folder, filters, defaultSuffix});
    if (saveFileAnswers.isEmpty())
        return QString();
    const auto answer = saveFileAnswers.takeFirst();
    if (selectedFilter)
        *selectedFilter = answer.second;
    return answer.first;
}

void RecordingUiServices::Clear()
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
