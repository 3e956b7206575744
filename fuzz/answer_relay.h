#pragma once

#include <cstdint>
#include <thread>
#include <vector>

// Carries one client connection to a server on 127.0.0.1 and back over a
// socket pair, keeping a copy of every byte the server sent: the seed
// recorder's tap on the fake video server's answers.
class AnswerRelay
{
public:
    // False from Connected when the server cannot be reached.
    explicit AnswerRelay(unsigned short port);
    ~AnswerRelay();
    AnswerRelay(const AnswerRelay&) = delete;
    AnswerRelay& operator=(const AnswerRelay&) = delete;

    bool Connected() const { return server_ >= 0; }
    // The client's end of the pair, which becomes the caller's.
    int TakeClientEnd();
    // Once the client has closed its end: everything the server sent.
    std::vector<std::uint8_t> Answers();

private:
    void Run();

    int clientEnd_ = -1;
    int relayEnd_ = -1;
    int server_ = -1;
    std::thread thread_;
    std::vector<std::uint8_t> answers_; // written by the relay thread until it is joined
};
