// Fuzz target of the Telnet / Com Port Control codec. The input is a stream
// as a peer might send it, cut into chunks by its own bytes. Checked: the
// chunks do not change what is decoded; what is decoded, encoded again,
// decodes the same, and so does a Com Port message taken apart and put
// together again; sub-negotiations stay bounded; two ends answering each
// other's negotiations settle instead of looping.
#include <cstdio>
#include <cstdlib>

#include "board/wire/telnet.h"

namespace {

using namespace telnet;

void Require(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "telnet fuzz: %s\n", what);
    std::abort();
}

struct Decoded {
    Bytes data;
    std::vector<Event> events;
};

Decoded Decode(const std::uint8_t* in, std::size_t size, std::size_t seed) {
    Decoder d;
    Decoded out;
    std::size_t i = 0;
    while (i < size) {
        const std::size_t n = seed == 0 ? size - i : std::min<std::size_t>(size - i, 1 + (in[i] + seed) % 7);
        d.Feed(in + i, n, out.data, out.events);
        i += n;
    }
    return out;
}

// The stream as a well-behaved peer would have sent what was decoded. Data
// goes first: the order of data against events is checked by the chunks.
Bytes Encode(const Decoded& d) {
    Bytes out = Escaped(d.data);
    for (const Event& e : d.events) {
        if (e.kind == Event::Kind::Negotiation) {
            const Bytes n = Negotiation(e.verb, e.option);
            out.insert(out.end(), n.begin(), n.end());
        } else if (e.kind == Event::Kind::Subnegotiation) {
            out.insert(out.end(), {IAC, SB, e.option});
            AppendEscaped(out, e.payload.data(), e.payload.size());
            out.insert(out.end(), {IAC, SE});
        } else {
            out.insert(out.end(), {IAC, e.verb});
        }
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Decoded whole = Decode(data, size, 0);
    const Decoded chunked = Decode(data, size, 1);
    Require(whole.data == chunked.data && whole.events == chunked.events, "chunks changed the decoding");
    for (const Event& e : whole.events) {
        Require(e.payload.size() <= Decoder::kMaxPayload, "sub-negotiation past its bound");
        if (e.kind == Event::Kind::Negotiation) Require(e.verb >= WILL, "negotiation without a verb");
        if (const auto m = ParseComPort(e)) {
            // What was taken apart, put together again, is what came.
            const std::uint8_t base = m->command >= SERVER_REPLY ? m->command - SERVER_REPLY : m->command;
            const Bytes b = base == SET_BAUDRATE ? SetBaudRate(m->command, m->value)
                                                 : ComPortCommand(m->command, static_cast<std::uint8_t>(m->value));
            Require(Decode(b.data(), b.size(), 0).events == std::vector<Event>{e}, "com port message changed");
        }
    }
    const Bytes again = Encode(whole);
    const Decoded redecoded = Decode(again.data(), again.size(), 0);
    Require(redecoded.data == whole.data && redecoded.events == whole.events, "encode and decode disagree");

    // The negotiations of the input sent to a client and a server in turn,
    // then their answers to each other until quiet.
    Options client, server;
    client.Accept(OPTION_BINARY, true, true);
    client.Accept(OPTION_SUPPRESS_GO_AHEAD, true, true);
    client.Accept(OPTION_COM_PORT, true, false);
    server.Accept(OPTION_BINARY, true, true);
    server.Accept(OPTION_SUPPRESS_GO_AHEAD, true, true);
    server.Accept(OPTION_COM_PORT, false, true);
    Bytes toServer = client.RequestLocal(OPTION_COM_PORT), toClient;
    for (std::size_t i = 0; i < whole.events.size(); ++i) {
        const Event& e = whole.events[i];
        if (e.kind != Event::Kind::Negotiation) continue;
        Options& end = i % 2 ? client : server;
        Bytes& reply = i % 2 ? toServer : toClient;
        const Bytes a = end.Receive(e.verb, e.option);
        reply.insert(reply.end(), a.begin(), a.end());
    }
    int rounds = 0;
    while (!toServer.empty() || !toClient.empty()) {
        Require(++rounds < 8, "negotiation loops");
        Bytes nextToServer, nextToClient;
        for (const Event& e : Decode(toServer.data(), toServer.size(), 0).events) {
            const Bytes a = server.Receive(e.verb, e.option);
            nextToClient.insert(nextToClient.end(), a.begin(), a.end());
        }
        for (const Event& e : Decode(toClient.data(), toClient.size(), 0).events) {
            const Bytes a = client.Receive(e.verb, e.option);
            nextToServer.insert(nextToServer.end(), a.begin(), a.end());
        }
        toServer.swap(nextToServer);
        toClient.swap(nextToClient);
    }
    return 0;
}
