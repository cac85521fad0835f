// A Simple MAPI client for tests: records every message it is asked to send in the file named by
// ORV_MAPI_OUT and answers with the code in ORV_MAPI_RESULT (0 when unset).
#include <windows.h>
#include <mapi.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string Env(const char* name)
{
    char value[1024] = {};
    const DWORD n = GetEnvironmentVariableA(name, value, sizeof value);
    return n && n < sizeof value ? value : "";
}

const char* Text(const char* s) { return s ? s : "(null)"; }

} // namespace

extern "C" ULONG WINAPI StubLogon(ULONG_PTR, LPSTR, LPSTR, FLAGS, ULONG, LPLHANDLE session)
{
    *session = 42;
    return SUCCESS_SUCCESS;
}

extern "C" ULONG WINAPI StubLogoff(LHANDLE, ULONG_PTR, FLAGS, ULONG) { return SUCCESS_SUCCESS; }

extern "C" ULONG WINAPI StubSendMail(LHANDLE session, ULONG_PTR, lpMapiMessage m, FLAGS flags, ULONG)
{
    if (FILE* f = std::fopen(Env("ORV_MAPI_OUT").c_str(), "ab")) {
        std::fprintf(f, "session=%lu\nflags=%lu\nsubject=%s\nnote=%s\n", static_cast<unsigned long>(session),
                     static_cast<unsigned long>(flags), Text(m->lpszSubject), Text(m->lpszNoteText));
        for (ULONG i = 0; i < m->nRecipCount; ++i)
            std::fprintf(f, "recipient=%lu|%s|%s\n", static_cast<unsigned long>(m->lpRecips[i].ulRecipClass),
                         Text(m->lpRecips[i].lpszName), Text(m->lpRecips[i].lpszAddress));
        for (ULONG i = 0; i < m->nFileCount; ++i)
            std::fprintf(f, "file=%lu|%s|%s\n", static_cast<unsigned long>(m->lpFiles[i].nPosition),
                         Text(m->lpFiles[i].lpszPathName), Text(m->lpFiles[i].lpszFileName));
        std::fprintf(f, "end\n");
        std::fclose(f);
    }
    return ULONG(std::atoi(Env("ORV_MAPI_RESULT").c_str()));
}
