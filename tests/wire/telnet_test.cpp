/*
 * Checks the telnet layer from single bytes up to a full option exchange between two ends. Byte
 * strings go through a Decoder, which separates plain data from events, and the results are
 * compared with hand-written ones. The same input is fed whole and in small pieces, because the
 * decoder has to carry its state from one Feed to the next. Decoded events then serve as input for
 * ParseComPort and for Options, whose answers depend on what was asked and received before.
 */
#include "board/wire/telnet.h"

#include <gtest/gtest.h>

#include <numeric>

using namespace telnet;

namespace {

// Data and events are collected apart, so a comparison shows the order within each list but not
// where an event stood among the data bytes.
struct Decoded {
    Bytes data;
    std::vector<Event> events;
};

// One Decoder sees all the pieces, so a sequence cut between two Feed calls must still come out
// whole. With a chunk of 2, five bytes arrive as 2, 2 and 1; a chunk of 0 means everything in one
// call.
Decoded Decode(const Bytes& in, std::size_t chunk = 0) {
    Decoder d;
    Decoded out;
    // Empty input gets a chunk of 1 so that the loop step is never 0. The settling test relies on
    // this when one direction has nothing to send.
    if (chunk == 0) chunk = in.size() ? in.size() : 1;
    for (std::size_t i = 0; i < in.size(); i += chunk)
        d.Feed(in.data() + i, std::min(chunk, in.size() - i), out.data, out.events);
    return out;
}

Event Neg(std::uint8_t verb, std::uint8_t option) { return {Event::Kind::Negotiation, verb, option, {}}; }
Event Sub(std::uint8_t option, Bytes payload) { return {Event::Kind::Subnegotiation, 0, option, std::move(payload)}; }

Bytes AllByteValues() {
    Bytes all(256);
    std::iota(all.begin(), all.end(), 0);
    return all;
}

}  // namespace

TEST(TelnetEscape, EveryByteValueSurvivesAndOnly0xFFIsDoubled) {
    const Bytes all = AllByteValues();
    const Bytes wire = Escaped(all);
    // 255 bytes go out singly and 0xFF twice: 255 + 2 = 257, with the pair at indexes 255 and 256.
    ASSERT_EQ(wire.size(), 257u);
    EXPECT_EQ(wire[255], IAC);
    EXPECT_EQ(wire[256], IAC);
    // Chunks of 1 and 2 cut between the two IAC bytes, since a piece of 2 starts at index 256. A
    // chunk of 7 keeps them together in the piece that starts at 252.
    for (std::size_t chunk : {1u, 2u, 7u, 0u}) {
        const Decoded d = Decode(wire, chunk);
        EXPECT_EQ(d.data, all) << "chunk " << chunk;
        EXPECT_TRUE(d.events.empty());
    }
}

struct DecodeCase {
    const char* name;
    Bytes wire;
    Bytes data;
    std::vector<Event> events;
};

class TelnetDecode : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(TelnetDecode, GivesDataAndEventsWhateverTheChunks) {
    const DecodeCase& c = GetParam();
    for (std::size_t chunk : {0u, 1u, 2u, 3u}) {
        const Decoded d = Decode(c.wire, chunk);
        EXPECT_EQ(d.data, c.data) << "chunk " << chunk;
        EXPECT_EQ(d.events, c.events) << "chunk " << chunk;
    }
}

// In escaped_ff_inside_value, five IAC bytes stand in a row: the first four make two 0xFF values
// and the fifth, with SE, ends the payload. The 0xFA after it has the value of SB but follows no
// IAC, so it is data. In baud_confirmation, the value 0, 0, 0x96, 0 is 0x9600, or 38400.
INSTANTIATE_TEST_SUITE_P(
    Cases, TelnetDecode,
    ::testing::Values(
        DecodeCase{"negotiations_between_data", {0x41, IAC, WILL, 44, 0x42, IAC, DONT, 1, 0x43},
                   {0x41, 0x42, 0x43}, {Neg(WILL, 44), Neg(DONT, 1)}},
        DecodeCase{"baud_confirmation", {IAC, SB, 44, 101, 0, 0, 0x96, 0, IAC, SE}, {}, {Sub(44, {101, 0, 0, 0x96, 0})}},
        DecodeCase{"escaped_ff_inside_value", {IAC, SB, 44, 101, 0, 0, IAC, IAC, IAC, IAC, IAC, SE, 0xFA},
                   {0xFA}, {Sub(44, {101, 0, 0, 0xFF, 0xFF})}},
        DecodeCase{"other_command", {IAC, 241, 0x10}, {0x10}, {{Event::Kind::Command, 241, 0, {}}}},
        // A peer that loses its place inside a sub-negotiation: it ends there.
        DecodeCase{"command_inside_subnegotiation", {IAC, SB, 44, 5, IAC, WILL, 3, 0x20},
                   {0x20}, {Sub(44, {5}), Neg(WILL, 3)}},
        DecodeCase{"iac_for_an_option", {IAC, SB, IAC, WILL, 3, 0x20}, {0x20}, {Neg(WILL, 3)}},
        DecodeCase{"empty_subnegotiation", {IAC, SB, 44, IAC, SE}, {}, {Sub(44, {})}}),
    [](const auto& p) { return std::string(p.param.name); });

// The cuts fall after IAC, after a verb, after SB, within a payload and after an IAC in a payload.
// Payload bytes that have already arrived are not reported as data or as a partial event; Inside()
// is the sign that more is due.
TEST(TelnetDecode, TruncatedInputWaitsForTheRest) {
    for (const Bytes& cut : {Bytes{IAC}, Bytes{IAC, DO}, Bytes{IAC, SB}, Bytes{IAC, SB, 44, 101, 0}, Bytes{IAC, SB, 44, IAC}}) {
        Decoder d;
        Bytes data;
        std::vector<Event> events;
        d.Feed(cut.data(), cut.size(), data, events);
        EXPECT_TRUE(d.Inside());
        EXPECT_TRUE(data.empty());
        EXPECT_TRUE(events.empty());
    }
}

TEST(TelnetDecode, LongSubnegotiationIsCutNotBuffered) {
    // The payload is kept up to kMaxPayload and the rest dropped, but the decoder still looks for
    // IAC SE. That is why the 0x01 behind it comes out as data and the event is still delivered.
    Bytes wire{IAC, SB, 44};
    wire.insert(wire.end(), 10000, 0x55);
    wire.insert(wire.end(), {IAC, SE, 0x01});
    Decoder d;
    Bytes data;
    std::vector<Event> events;
    d.Feed(wire.data(), wire.size(), data, events);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].payload.size(), Decoder::kMaxPayload);
    EXPECT_EQ(d.Truncated(), 1u);
    EXPECT_EQ(data, Bytes{0x01});
}

TEST(TelnetComPort, BuildsAndParsesEveryCommandTheLineNeeds) {
    struct Case {
        Bytes wire;
        std::uint8_t command;
        std::uint32_t value;
    };
    // 0xFFFF00FF holds three 0xFF bytes, each doubled on the wire, so this case passes only if
    // building escapes the value and decoding undoes it. Baud rates take four bytes, the other
    // commands here one.
    const Case cases[] = {
        {SetBaudRate(SET_BAUDRATE, 38400), SET_BAUDRATE, 38400},
        {SetBaudRate(SET_BAUDRATE + SERVER_REPLY, 0xFFFF00FF), SET_BAUDRATE + SERVER_REPLY, 0xFFFF00FF},
        {ComPortCommand(SET_DATASIZE, 8), SET_DATASIZE, 8},
        {ComPortCommand(SET_PARITY, SET_PARITY_EVEN), SET_PARITY, SET_PARITY_EVEN},
        {ComPortCommand(SET_STOPSIZE, STOPSIZE_1), SET_STOPSIZE, STOPSIZE_1},
        {ComPortCommand(SET_CONTROL, CONTROL_NO_FLOW), SET_CONTROL, CONTROL_NO_FLOW},
        {ComPortCommand(PURGE_DATA + SERVER_REPLY, PURGE_RECEIVE), PURGE_DATA + SERVER_REPLY, PURGE_RECEIVE},
    };
    for (const Case& c : cases) {
        const Decoded d = Decode(c.wire);
        // Both checks are ASSERTs because the lines after them index the event list and
        // dereference the parsed message.
        ASSERT_EQ(d.events.size(), 1u);
        const auto m = ParseComPort(d.events[0]);
        ASSERT_TRUE(m);
        EXPECT_EQ(m->command, c.command);
        EXPECT_EQ(m->value, c.value);
    }
    // 57600 is 0xE100, sent as four bytes with the high byte first: 0, 0, 0xE1, 0.
    EXPECT_EQ(SetBaudRate(SET_BAUDRATE, 57600), (Bytes{IAC, SB, 44, 1, 0, 0, 0xE1, 0, IAC, SE}));
}

// In turn: a baud rate with three bytes instead of four, a data size with two instead of one, a
// payload without even a command, and a well-sized payload under an option other than 44.
TEST(TelnetComPort, RefusesValuesOfTheWrongLengthAndOtherOptions) {
    EXPECT_FALSE(ParseComPort(Sub(44, {101, 0, 0, 1})));
    EXPECT_FALSE(ParseComPort(Sub(44, {102, 8, 8})));
    EXPECT_FALSE(ParseComPort(Sub(44, {})));
    EXPECT_FALSE(ParseComPort(Sub(24, {2, 8})));
}

TEST(TelnetOptions, AnswersRequestsAndNeverAnAcknowledgement) {
    struct Step {
        std::uint8_t verb, option;
        Bytes answer;
    };
    Options o;
    o.Accept(OPTION_BINARY, true, true);
    EXPECT_EQ(o.RequestLocal(OPTION_COM_PORT), Negotiation(WILL, OPTION_COM_PORT));
    EXPECT_TRUE(o.RequestLocal(OPTION_COM_PORT).empty());  // already asked
    // The steps share one Options object, so their order matters. DONT for binary is answered
    // because an earlier step switched it on, while DONT for 24 gets silence because that option
    // was never on.
    const Step steps[] = {
        {DO, OPTION_COM_PORT, {}},                           // the answer to our WILL
        {DO, OPTION_COM_PORT, {}},                           // already on: no loop
        {DO, OPTION_BINARY, Negotiation(WILL, OPTION_BINARY)},  // accepted
        {WILL, OPTION_BINARY, Negotiation(DO, OPTION_BINARY)},
        {WILL, 1, Negotiation(DONT, 1)},                      // echo: not ours
        {DO, 24, Negotiation(WONT, 24)},
        {DONT, 24, {}},                                       // already off
        {DONT, OPTION_BINARY, Negotiation(WONT, OPTION_BINARY)},
    };
    for (const Step& s : steps) EXPECT_EQ(o.Receive(s.verb, s.option), s.answer) << int(s.verb) << " " << int(s.option);
    // The two directions are separate: DONT switched off our side of binary, and the peer's side,
    // agreed by its WILL, stays on.
    EXPECT_TRUE(o.Local(OPTION_COM_PORT));
    EXPECT_FALSE(o.Local(OPTION_BINARY));
    EXPECT_TRUE(o.Remote(OPTION_BINARY));
    EXPECT_FALSE(o.Remote(1));
}

TEST(TelnetOptions, ARefusalIsSeen) {
    Options o;
    o.RequestLocal(OPTION_COM_PORT);
    // This DONT answers our own WILL, so replying would acknowledge an acknowledgement. It ends
    // the pending state and is remembered as a refusal.
    EXPECT_TRUE(o.Receive(DONT, OPTION_COM_PORT).empty());
    EXPECT_TRUE(o.LocalRefused(OPTION_COM_PORT));
    EXPECT_FALSE(o.Local(OPTION_COM_PORT));
    EXPECT_FALSE(o.LocalPending(OPTION_COM_PORT));
}

// Both ends asking for everything at once settle in one round.
TEST(TelnetOptions, TwoEndsSettle) {
    Options client, server;
    for (std::uint8_t opt : {OPTION_BINARY, OPTION_SUPPRESS_GO_AHEAD}) {
        client.Accept(opt, true, true);
        server.Accept(opt, true, true);
    }
    // The server accepts this option from the peer only and does not offer it itself. The client
    // needs no Accept for it, since it makes the request.
    server.Accept(OPTION_COM_PORT, false, true);
    Bytes toServer, toClient;
    for (std::uint8_t opt : {OPTION_COM_PORT, OPTION_BINARY, OPTION_SUPPRESS_GO_AHEAD}) {
        const Bytes a = client.RequestLocal(opt);
        toServer.insert(toServer.end(), a.begin(), a.end());
    }
    for (std::uint8_t opt : {OPTION_BINARY, OPTION_SUPPRESS_GO_AHEAD}) {
        const Bytes a = server.RequestLocal(opt);
        toClient.insert(toClient.end(), a.begin(), a.end());
    }
    // The first pass turns each WILL into a DO, and the second takes in those DOs without an
    // answer, which empties both buffers. The limit of 10 makes ends that keep answering each
    // other fail the check below instead of hanging the test.
    for (int round = 0; round < 10 && !(toServer.empty() && toClient.empty()); ++round) {
        // Answers wait in separate buffers until both ends have read the current round, as if the
        // messages had crossed on the line.
        Bytes nextToServer, nextToClient;
        for (const Event& e : Decode(toServer).events) {
            const Bytes a = server.Receive(e.verb, e.option);
            nextToClient.insert(nextToClient.end(), a.begin(), a.end());
        }
        for (const Event& e : Decode(toClient).events) {
            const Bytes a = client.Receive(e.verb, e.option);
            nextToServer.insert(nextToServer.end(), a.begin(), a.end());
        }
        toServer = nextToServer;
        toClient = nextToClient;
    }
    EXPECT_TRUE(toServer.empty() && toClient.empty());
    EXPECT_TRUE(client.Local(OPTION_COM_PORT) && server.Remote(OPTION_COM_PORT));
    for (std::uint8_t opt : {OPTION_BINARY, OPTION_SUPPRESS_GO_AHEAD}) {
        EXPECT_TRUE(client.Local(opt) && client.Remote(opt) && server.Local(opt) && server.Remote(opt)) << int(opt);
    }
}
