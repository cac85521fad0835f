// The framework's streams: length-prefixed strings, a windowed buffer over a lazily opened
// stream, self-deleting temporary files, a read-only window onto another stream, a stream over one
// blob field, chunked copies with progress, the row null map (TBits), the tag bag and a pool of
// 4096-byte buffers. Integers in every stream form are little-endian.
#pragma once

#include "holm/server/common/streams/orvBits.h"
#include "holm/server/common/streams/orvBufferPool.h"
#include "holm/server/common/streams/orvBufferedStream.h"
#include "holm/server/common/streams/orvFramedStream.h"
#include "holm/server/common/streams/orvStreamCopy.h"
#include "holm/server/common/streams/orvSubStreams.h"
#include "holm/server/common/streams/orvTagBag.h"
#include "holm/server/common/streams/orvTempStream.h"
