/*
 * Picks the object that answers core code's requests to the user: the calling thread's override
 * first, then the installed global one, then a built-in recorder. The recorder appends requests to
 * lists and takes scripted answers from the front of others. Neither pointer owns its object, so
 * an installed one must outlive its use.
 */
#include "common/uiservices.h"

#include <cstdio>

IUiServices::~IUiServices() = default;

namespace {
RecordingUiServices& DefaultServices()
{
    // Made on the first call, so it is ready even during static initialization.
    static RecordingUiServices services;
    return services;
}
IUiServices* g_pServices = nullptr;
thread_local IUiServices* t_pThreadServices = nullptr;
} // namespace

IUiServices& UiServices()
{
    if (t_pThreadServices)
        return *t_pThreadServices;
    return g_pServices ? *g_pServices : DefaultServices();
}

CThreadUiServices::CThreadUiServices(IUiServices* services) : m_pPrevious(t_pThreadServices)
{
    t_pThreadServices = services;
}

CThreadUiServices::~CThreadUiServices()
{
    // Objects on one thread must end in reverse order, or an outdated pointer comes back.
    t_pThreadServices = m_pPrevious;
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
    // defaultYesNo and echoToStderr are settings rather than records and keep their values.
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
