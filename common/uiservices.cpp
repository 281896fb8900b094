/*
 * UiServices() asks the calling thread's override first, then the installed process-wide services,
 * then a recorder made on first use.
 */
#include "common/uiservices.h"

#include <cstdio>

IUiServices::~IUiServices() = default;

namespace {
CMessageRecorder& DefaultServices()
{
    static CMessageRecorder services;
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
    // A null pointer here lifts any outer override, so the thread falls back to the process's
    // services.
    t_pThreadServices = services;
}

CThreadUiServices::~CThreadUiServices()
{
    // Nested objects must end in reverse order of creation, on their own thread.
    t_pThreadServices = m_pPrevious;
}

void SetUiServices(IUiServices* services)
{
    g_pServices = services;
}

void CMessageRecorder::ShowMessage(const QString& text)
{
    messages << text;
    if (echoToStderr) {
        std::fputs(text.toUtf8().constData(), stderr);
        std::fputc('\n', stderr);
    }
}
