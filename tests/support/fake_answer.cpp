/*
 * Builds answers piece by piece; appending leaves the header alone, so a test sets any lengths in
 * it itself, right or wrong.
 */
#include "tests/support/fake_answer.h"

FakeAnswer FakeAnswer::EchoOf(const TPacketHeader& request)
{
    FakeAnswer answer;
    // Takes the constant, not the request's magic, so a bad request still gets a proper one.
    answer.Header.Magic = TPacketHeader::kMagic;
    answer.Header.Command = request.Command;
    answer.Header.Version = request.Version;
    return answer;
}

FakeAnswer FakeAnswer::None()
{
    FakeAnswer answer;
    answer.Silent = true;
    return answer;
}

void FakeAnswer::Append(const void* bytes, std::size_t length)
{
    const auto* first = static_cast<const std::uint8_t*>(bytes);
    Payload.insert(Payload.end(), first, first + length);
}

void FakeAnswer::AppendFill(std::size_t length, std::uint8_t value)
{
    Payload.insert(Payload.end(), length, value);
}
