#include "ExchangeLimits.h"

#include <algorithm>

using namespace std::chrono_literals;

namespace {

constexpr qint64 mebibyte = 1024 * 1024;
// The slowest upload still allowed to finish.
constexpr qint64 slowestUploadBytesPerSecond = 32 * 1024;
// What the socket buffers between plumet and a server may hold: the system's
// largest send buffer by default.
constexpr qint64 bufferedBytesAtMost = 4 * mebibyte;
// The slowest reader the buffered bytes are waited for. Waiting for them at
// the exchange's minimum pace instead would let a server that took a body and
// fell silent hold its road for a quarter of an hour.
constexpr qint64 slowestBufferedReadBytesPerSecond = 8 * 1024;

std::chrono::milliseconds timeAtPace(qint64 bytes, qint64 bytesPerSecond)
{
    return std::chrono::milliseconds(std::max<qint64>(0, bytes) * 1000 / bytesPerSecond);
}

} // namespace

ExchangeLimits ExchangeLimits::serverAnswer()
{
    return {64 * mebibyte, 15min, defaultMinimumBytesPerSecond, 60s};
}

ExchangeLimits ExchangeLimits::page()
{
    return {8 * mebibyte, 30s, defaultMinimumBytesPerSecond, 60s};
}

ExchangeLimits ExchangeLimits::feed()
{
    return {2 * mebibyte, 30s, defaultMinimumBytesPerSecond, 60s};
}

std::chrono::milliseconds ExchangeLimits::uploadAllowance(qint64 bytes)
{
    return timeAtPace(bytes, slowestUploadBytesPerSecond);
}

std::chrono::milliseconds ExchangeLimits::bufferedUploadMargin(qint64 bytes, qint64 bytesPerSecond)
{
    return timeAtPace(std::min(bytes, bufferedBytesAtMost),
                      std::max(bytesPerSecond, slowestBufferedReadBytesPerSecond));
}
