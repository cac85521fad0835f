/*
 * Runs the procedure on a new pthread through Start, which unpacks the Call record kept on this
 * stack; joining before returning keeps that record alive, and a failed create runs nothing.
 */
#include "BareThread.h"

#include <pthread.h>

namespace {
struct Call {
    void (*procedure)(void*);
    void* argument;
};
void* Start(void* p)
{
    auto* call = static_cast<Call*>(p);
    call->procedure(call->argument);
    return nullptr;
}
} // namespace

void RunOnBareThread(void (*procedure)(void*), void* argument)
{
    Call call{procedure, argument};
    pthread_t thread;
    if (pthread_create(&thread, nullptr, Start, &call) == 0)
        pthread_join(thread, nullptr);
}
