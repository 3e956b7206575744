/*
 * Plays back archives held by several connected servers as one stream. Arch_FindData seeks on
 * every server and stores for each a position and whether it has data; ReadArchiveFrame then lets
 * ChooseArchiveServer pick the server whose stored position comes first in the reading direction,
 * takes one frame from it and moves only that server's position on. Repeated reads therefore merge
 * the servers by time. Reading relies on what the last seek stored, so a seek has to come first.
 * Archive calls that talk to servers hold lock_ throughout, because they share the connections and
 * currentPosition_.
 */
#include "server_client/client_core.h"

#include "foundation/time_conversions.h"
#include "server_client/client_result_codes.h"
#include "server_client/detail/client_core_exchange.h"

#include <algorithm>
#include <cmath>

namespace {

// Positions after and before every archive.
constexpr double kAfterEveryArchive = 99999.0;
constexpr double kBeforeEveryArchive = 0.0;
// Positions are counted in days, so one millisecond is a fraction of about 1.16e-8.
constexpr double kOneMs = 1.0 / time_conversions::kMsPerDay;

} // namespace

int ClientCore::Arch_Open(int kind)
{
    Lock lock(lock_);
    if (!protocol::IsArchiveKind(kind))
        return client_result::kNoneAnswered;
    bool opened = false;
    for (TServerDM* connection : Connected()) {
        Exchange exchange(*this, connection, protocol::ArchiveCommand(kind, protocol::kArchiveOpen));
        // An accepted answer is not enough: Param24 must also be nonzero for the archive to count
        // as open. One such server makes the whole call succeed.
        if (exchange.Run() && exchange.Accepted() && exchange.Answer().Param24 != 0)
            opened = true;
    }
    return opened ? client_result::kSuccess : client_result::kNoneAnswered;
}

int ClientCore::Arch_Close(int kind)
{
    Lock lock(lock_);
    if (!protocol::IsArchiveKind(kind))
        return client_result::kNoneAnswered;
    bool answered = false;
    for (TServerDM* connection : Connected()) {
        Exchange exchange(*this, connection, protocol::ArchiveCommand(kind, protocol::kArchiveClose));
        // Run stands to the left of the || so that every server is told to close. With the
        // operands swapped, the first answer would short-circuit the rest and leave their archives
        // open.
        answered = exchange.Run() || answered;
    }
    return answered ? client_result::kSuccess : client_result::kNoneAnswered;
}

// Each server is told the range found so far and answers with its own.
int ClientCore::Arch_GetInfo(int kind, double* start, double* end)
{
    Lock lock(lock_);
    // The range starts reversed so that the first real answer replaces both ends. Servers holding
    // 10..20 and 15..30 give 10..30.
    double first = kAfterEveryArchive;
    double last = kBeforeEveryArchive;
    bool answered = false;
    if (protocol::IsArchiveKind(kind)) {
        for (TServerDM* connection : Connected()) {
            Exchange exchange(*this, connection, protocol::ArchiveCommand(kind, protocol::kArchiveRange));
            exchange.Request().RangeStart = first;
            exchange.Request().RangeEnd = last;
            if (exchange.Run() && exchange.Accepted()) {
                answered = true;
                first = std::min(first, exchange.Answer().RangeStart);
                last = std::max(last, exchange.Answer().RangeEnd);
            }
        }
    }
    // Both ends are written even when no server answered; the caller then gets 99999 and 0, a
    // start later than the end.
    if (start)
        *start = first;
    if (end)
        *end = last;
    return answered ? client_result::kSuccess : client_result::kNoneAnswered;
}

double ClientCore::Arch_GetCurrent(int kind) const
{
    // Takes no lock, unlike the other archive calls, and relies on the single load() of the
    // position. An unknown kind gives 0.
    return protocol::IsArchiveKind(kind) ? currentPosition_[kind].load() : 0.0;
}

// Positions every server at the asked time; the current position becomes the
// nearest found (the earlier server keeps a tie).
int ClientCore::Arch_FindData(int kind, double time, bool forward)
{
    Lock lock(lock_);
    if (!protocol::IsArchiveKind(kind))
        return client_result::kFailure;
    int result = client_result::kFailure;
    // Starts at the far end of the direction so that an ordinary answer is nearer. Seeking forward
    // from 45000 with answers 45000.5 and 45000.2, the distance falls from 54999 to 0.5 and then
    // to 0.2, so 45000.2 is kept.
    double best = forward ? kAfterEveryArchive : kBeforeEveryArchive;
    for (TServerDM* connection : Connected()) {
        // Reset before the exchange, so a server that fails or finds nothing does not keep the
        // position of an earlier seek and is passed over by ChooseArchiveServer.
        connection->ArchivePos[kind] = forward ? kAfterEveryArchive : kBeforeEveryArchive;
        connection->ArchiveHasData[kind] = 0;
        Exchange exchange(*this, connection, protocol::ArchiveCommand(kind, protocol::kArchiveSeek));
        exchange.Request().Time = time;
        exchange.Request().Param28 = forward ? 1 : 0;
        const TPacketHeader& answer = exchange.Answer();
        // A negative Param24 means nothing was found, while 0 still counts as a valid position.
        if (!exchange.Run() || !exchange.Accepted() || answer.Param24 < 0)
            continue;
        connection->ArchiveHasData[kind] = 1;
        connection->ArchivePos[kind] = answer.Time;
        // The highest Param24 among the servers is returned, so answers of 0 and 2 give 2, and the
        // result stays kFailure only if no server found data.
        result = std::max(result, answer.Param24);
        if (std::fabs(time - best) > std::fabs(time - answer.Time))
            best = answer.Time;
    }
    // If nothing was found, this stores the end value of the direction, 99999 or 0, and not the
    // asked time.
    currentPosition_[kind] = best;
    return result;
}

int ClientCore::Arch_ReadNextAJPG(int kind, int readParam, int* camera, const bool* cameraFilter, int* flags,
                                  double* time, void* sideBuffer, int* sideLength, void* buffer, int* length)
{
    return ReadArchiveFrame(kind, true, readParam, camera, cameraFilter, flags, time, sideBuffer, sideLength, buffer,
                            length);
}

int ClientCore::Arch_ReadPrevAJPG(int kind, int readParam, int* camera, const bool* cameraFilter, int* flags,
                                  double* time, void* sideBuffer, int* sideLength, void* buffer, int* length)
{
    return ReadArchiveFrame(kind, false, readParam, camera, cameraFilter, flags, time, sideBuffer, sideLength, buffer,
                            length);
}

// The connected server with data whose position is nearest in the reading
// direction; the lower handle wins a tie.
TServerDM* ClientCore::ChooseArchiveServer(int kind, bool forward)
{
    TServerDM* chosen = nullptr;
    for (TServerDM* connection : Connected()) {
        const double position = connection->ArchivePos[kind];
        if (!connection->ArchiveHasData[kind])
            continue;
        // A position still at the end value of the direction has nothing to read that way, so the
        // server is left out even if it is marked as having data.
        const bool inRange = forward ? position < kAfterEveryArchive : position > kBeforeEveryArchive;
        // With positions 10 and 12, reading forward takes 10 and reading backward takes 12.
        const bool nearer
            = !chosen || (forward ? position < chosen->ArchivePos[kind] : position > chosen->ArchivePos[kind]);
        if (inRange && nearer)
            chosen = connection;
    }
    return chosen;
}

// The frame goes to buffer (room kArchiveFrameCapacity), its side data to
// sideBuffer (room kArchiveSideCapacity); either that does not fit is read,
// dropped and reported with length 0. The camera filter is read only for
// cameras 0..2047.
int ClientCore::ReadArchiveFrame(int kind, bool forward, int readParam, int* camera, const bool* cameraFilter,
                                 int* flags, double* time, void* sideBuffer, int* sideLength, void* buffer, int* length)
{
    // buffer and sideBuffer are not checked here, but the in and out parameters are, since they
    // are dereferenced without further tests.
    if (!protocol::IsArchiveKind(kind) || !camera || !flags || !time || !sideLength || !length)
        return client_result::kFailure;
    Lock lock(lock_);
    TServerDM* connection = ChooseArchiveServer(kind, forward);
    if (!connection)
        return client_result::kFailure;
    // Set before the exchange, so the current position moves to the chosen server's position even
    // if the read then fails.
    currentPosition_[kind] = connection->ArchivePos[kind];

    const TServerData& server = connection->ServerData;
    // The count comes from the server, so it is limited before it sizes the filter.
    const int filterLength = std::clamp(server.CameraCount, 0, kCamerasMax);
    std::vector<std::uint8_t> filter(static_cast<std::size_t>(filterLength), 0);
    // The filter sent is relative to the server's first camera: with FirstCamera 100, entry 3
    // comes from cameraFilter[103]. A null cameraFilter leaves every entry 0.
    for (int i = 0; i < filterLength && cameraFilter; ++i) {
        // Widened to 64 bits so that a large FirstCamera plus i cannot overflow before the range
        // test.
        const std::int64_t index = static_cast<std::int64_t>(server.FirstCamera) + i;
        if (index >= 0 && index < kCamerasMax)
            filter[static_cast<std::size_t>(i)] = cameraFilter[index] ? 1 : 0;
    }
    const protocol::Command command
        = protocol::ArchiveCommand(kind, forward ? protocol::kArchiveNextFrame : protocol::kArchivePreviousFrame);
    Exchange exchange(*this, connection, command);
    TPacketHeader& request = exchange.Request();
    request.Time = *time;
    request.Param24 = filterLength;
    request.Param28 = readParam;
    request.Param32 = *camera;
    request.Param36 = *flags;
    request.Param40 = *sideLength;
    request.Param44 = *length;
    if (!exchange.Run({{filter.data(), filter.size()}}) || !exchange.Accepted())
        return client_result::kFailure;
    const TPacketHeader& answer = exchange.Answer();
    Block frame {answer.Param44, buffer, kArchiveFrameCapacity};
    Block side {answer.Param40, sideBuffer, kArchiveSideCapacity};
    // Negative lengths count as 0, as the cast would otherwise turn them into huge sizes. The
    // frame comes before the side data in the stream, so the two reads must keep this order.
    if (!exchange.Admit(static_cast<std::uint64_t>(std::max(frame.Length, 0))
                        + static_cast<std::uint64_t>(std::max(side.Length, 0)))
        || !exchange.Read(frame, Overflow::Drop) || !exchange.Read(side, Overflow::Drop))
        return client_result::kFailure;

    // Moves only this server on, so the next call weighs it against the others by its new time.
    connection->ArchivePos[kind] = answer.Time;
    *camera = answer.Param32;
    *flags = answer.Param36;
    // Param24 of 0 means this server has no more frames in this direction. The call still
    // succeeds, with both lengths 0 and *time unchanged, and the server is not chosen again until
    // a seek marks it as having data.
    if (answer.Param24 == 0) {
        *length = 0;
        *sideLength = 0;
        connection->ArchiveHasData[kind] = 0;
        return client_result::kSuccess;
    }
    *length = static_cast<int>(frame.Kept);
    *sideLength = static_cast<int>(side.Kept);
    *time = answer.Time;
    // A read can start from the end value opposite to its direction, such as 0 when going forward.
    // The current position is then placed one millisecond before the frame just read, or after it
    // when going backward, so that it becomes a real time.
    if (forward && currentPosition_[kind] <= kBeforeEveryArchive)
        currentPosition_[kind] = answer.Time - kOneMs;
    if (!forward && currentPosition_[kind] >= kAfterEveryArchive)
        currentPosition_[kind] = answer.Time + kOneMs;
    return client_result::kSuccess;
}
