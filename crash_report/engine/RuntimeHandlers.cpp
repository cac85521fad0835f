/*
 * One shared address record: RuntimeHandlers reads it, and RuntimeHandlersFound gives it to be
 * filled.
 */
#include "crash_report/engine/RuntimeHandlers.h"

namespace scryer {
namespace {

RuntimeHandlerAddresses gFound;

} // namespace

const RuntimeHandlerAddresses& RuntimeHandlers() { return gFound; }
RuntimeHandlerAddresses& RuntimeHandlersFound() { return gFound; }

} // namespace scryer
