/*
 * Serves one client connection of the fake server: it reads a request, has the server log and
 * answer it, spoils the answer as the faults ask, and sends it. ReadHeader, ReadBody, Handle and
 * Send follow each other through asynchronous completions, and a normal answer leads back to
 * ReadHeader, so one request is handled at a time. The handlers hold a shared pointer to the
 * session, which must therefore be owned by one before Start is called. Errors on the socket end
 * in Close.
 */
#include "tests/support/fake_server_session.h"

#include "tests/support/fake_video_server.h"

#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include <algorithm>

namespace {

// A request longer than this is taken as garbage and ends the connection.
constexpr std::size_t kLargestRequestBody = 16 * 1024 * 1024;
// Flipping the low eight bits changes the magic whatever its value is.
constexpr std::uint32_t kMagicSpoiler = 0xFF;

} // namespace

FakeServerSession::FakeServerSession(boost::asio::ip::tcp::socket socket, FakeVideoServer& server, int id)
    : socket_(std::move(socket)), timer_(socket_.get_executor()), server_(server), id_(id)
{
}

void FakeServerSession::Start()
{
    if (!server_.SilentAfterAccept())
        ReadHeader();
}

void FakeServerSession::Close()
{
    // Several paths can lead here; the check makes the later calls do nothing, so the closing is
    // logged once.
    if (!socket_.is_open())
        return;
    boost::system::error_code ignored;
    timer_.cancel();
    // A linger time of zero makes the close send RST and drop unsent data. The shutdown on the
    // other path ends the connection in the ordinary way.
    if (reset_)
        socket_.set_option(boost::asio::socket_base::linger(true, 0), ignored);
    else
        socket_.shutdown(boost::asio::ip::tcp::socket::shutdown_both, ignored);
    socket_.close(ignored);
    server_.LogSessionClosed();
}

void FakeServerSession::ReadHeader()
{
    // The read completes when the whole header has arrived or on an error. A client that hangs up
    // between requests ends up in the error branch.
    auto self = shared_from_this();
    boost::asio::async_read(socket_, boost::asio::buffer(headerBytes_),
                            [self](const boost::system::error_code& error, std::size_t) {
                                if (error)
                                    return self->Close();
                                self->ReadBody();
                            });
}

void FakeServerSession::ReadBody()
{
    // A fresh request clears what the previous one left, above all AnswerStarted, which must stay
    // unset until an answer begins.
    request_ = FakeRequest();
    request_.Session = id_;
    request_.Header = TPacketHeader::Decode(headerBytes_);
    request_.Raw.assign(headerBytes_.begin(), headerBytes_.end());
    // Signed 64-bit arithmetic keeps a total shorter than the header negative, where an unsigned
    // subtraction would wrap to a huge length.
    const std::int64_t bodyLength
        = static_cast<std::int64_t>(request_.Header.TotalLength) - static_cast<std::int64_t>(TPacketHeader::kSize);
    // Checked before the resize, so a wild length cannot ask for gigabytes.
    if (bodyLength < 0 || static_cast<std::uint64_t>(bodyLength) > kLargestRequestBody)
        return Close();
    request_.Body.resize(static_cast<std::size_t>(bodyLength));
    if (bodyLength == 0)
        return Handle();
    auto self = shared_from_this();
    boost::asio::async_read(socket_, boost::asio::buffer(request_.Body),
                            [self](const boost::system::error_code& error, std::size_t) {
                                if (error)
                                    return self->Close();
                                self->Handle();
                            });
}

void FakeServerSession::Handle()
{
    request_.Raw.insert(request_.Raw.end(), request_.Body.begin(), request_.Body.end());
    request_.Received = FakeRequest::Clock::now();
    // Logged before the answer is worked out, so requests that get no answer are on record too.
    // The index later finds this entry again in Send.
    const std::size_t logIndex = server_.LogRequest(request_);
    FakeAnswer answer = server_.Answer(request_, archive_);
    const FakeFaults faults = server_.TakeFaults(request_.Header.Command);
    // No read or timer is started here, so further requests are not read. The connection stays
    // open as long as something else still owns the session.
    if (answer.Silent || faults.Silent)
        return;
    if (faults.WrongMagic)
        answer.Header.Magic ^= kMagicSpoiler;
    if (faults.WrongCommand)
        answer.Header.Command = static_cast<std::uint16_t>(answer.Header.Command + 1);
    if (faults.WrongMagic || faults.WrongCommand)
        answer.Payload.clear();
    const auto header = answer.Header.Encode();
    outgoing_.assign(header.begin(), header.end());
    outgoing_.insert(outgoing_.end(), answer.Payload.begin(), answer.Payload.end());
    const bool cut = faults.CloseAfterBytes != FakeFaults::kWholeAnswer;
    const bool silenced = faults.SilentAfterBytes != FakeFaults::kWholeAnswer;
    // Dribbling applies when its limit comes before both others; SilentAfterBytes then plays no
    // further part.
    const bool dribbled = faults.DribbleAfterBytes < std::min(faults.CloseAfterBytes, faults.SilentAfterBytes);
    if (dribbled) {
        const std::size_t atOnce = std::min(faults.DribbleAfterBytes, outgoing_.size());
        dribbleRest_.assign(outgoing_.begin() + static_cast<std::ptrdiff_t>(atOnce), outgoing_.end());
        dribbleSent_ = 0;
        // For an answer of 120 bytes with dribbling after 100 and closing after 150, 100 go at
        // once and 50 singly: the 20 left over, then 30 zeros. The subtraction cannot wrap, as
        // atOnce is below the closing limit. Without that limit the count is practically endless.
        dribbleTotal_ = cut ? faults.CloseAfterBytes - atOnce : FakeFaults::kWholeAnswer;
        dribbleInterval_ = faults.DribbleInterval;
        outgoing_.resize(atOnce);
    } else {
        // An unset limit is the largest size_t, so the minimum falls back to the answer's own
        // length.
        outgoing_.resize(std::min({faults.CloseAfterBytes, faults.SilentAfterBytes, outgoing_.size()}));
    }
    reset_ = faults.ResetAfterAnswer;
    // The order decides between faults: closing wins over falling silent when both are set, and
    // the reset of a dribbled answer waits until Close runs.
    const Afterwards afterwards = dribbled        ? Afterwards::Dribble
                                  : cut || reset_ ? Afterwards::Close
                                  : silenced      ? Afterwards::Nothing
                                                  : Afterwards::ReadNext;
    if (faults.Delay.count() <= 0)
        return Send(logIndex, afterwards);
    auto self = shared_from_this();
    // The delay runs on the timer and does not block the thread. Close cancels it, which brings
    // the handler an error and keeps the answer from being sent.
    timer_.expires_after(faults.Delay);
    timer_.async_wait([self, logIndex, afterwards](const boost::system::error_code& error) {
        if (!error)
            self->Send(logIndex, afterwards);
    });
}

void FakeServerSession::Send(std::size_t logIndex, Afterwards afterwards)
{
    server_.LogAnswerStarted(logIndex);
    auto self = shared_from_this();
    // The buffer is a member because it must stay unchanged until the write completes. With
    // nothing to send the handler still runs, so a limit of 0 bytes closes without an answer.
    boost::asio::async_write(socket_, boost::asio::buffer(outgoing_),
                             [self, afterwards](const boost::system::error_code& error, std::size_t) {
                                 if (error || afterwards == Afterwards::Close)
                                     return self->Close();
                                 // After Nothing neither branch applies: the socket stays open,
                                 // but no more requests are read.
                                 if (afterwards == Afterwards::ReadNext)
                                     self->ReadHeader();
                                 if (afterwards == Afterwards::Dribble)
                                     self->DribbleNext();
                             });
}

void FakeServerSession::DribbleNext()
{
    if (dribbleSent_ >= dribbleTotal_)
        return Close();
    auto self = shared_from_this();
    timer_.expires_after(dribbleInterval_);
    timer_.async_wait([self](const boost::system::error_code& error) {
        // The open check covers a timer that ran out just before Close cancelled it, whose handler
        // then arrives without an error.
        if (error || !self->socket_.is_open())
            return;
        // Past the end of the answer zeros are sent. The byte lives in the session, since a local
        // would be gone before the write finished.
        self->dribbleByte_
            = self->dribbleSent_ < self->dribbleRest_.size() ? self->dribbleRest_[self->dribbleSent_] : 0;
        ++self->dribbleSent_;
        boost::asio::async_write(self->socket_, boost::asio::buffer(&self->dribbleByte_, 1),
                                 [self](const boost::system::error_code& writeError, std::size_t) {
                                     if (writeError)
                                         return self->Close();
                                     // The next wait starts after this write is done, so single
                                     // bytes never overlap and the real spacing is the interval
                                     // plus the time of the write.
                                     self->DribbleNext();
                                 });
    });
}
