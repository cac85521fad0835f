// The password events a test module exports for its own locked data: both answer "secret" and
// note that they ran.
#include <cstring>

namespace {
char asked[16];

void Answer(char mark, char* password, int maxLength)
{
    const size_t length = std::strlen(asked);
    if (length + 1 < sizeof(asked))
        asked[length] = mark;
    std::strncpy(password, "secret", size_t(maxLength));
}
} // namespace

extern "C" void __stdcall PasswordEventEx(const void*, char* password, int maxLength)
{
    Answer('x', password, maxLength);
}

extern "C" void __stdcall PasswordEvent(char* password, int maxLength) { Answer('p', password, maxLength); }

// "x" or "p" for each event that ran.
extern "C" const char* __stdcall PasswordEventsAsked() { return asked; }
