#include "middleware_client/ProcessInfo.h"

namespace orv {

// No other program maps it here: the block is the process's own, zeros until written.
uint8_t* ProcessInfoBlock()
{
    static uint8_t block[ProcessInfoBlockSize] = {};
    return block;
}

} // namespace orv
