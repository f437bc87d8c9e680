#pragma once

// TLS session tickets that every connection of one server can read back, so
// that a client reconnecting for its next call resumes its session instead of
// doing a full handshake.
//
// The TLS layer builds a fresh OpenSSL context for each server socket, and a
// context encrypts its tickets with keys of its own: left alone, a ticket
// could only be read by the connection that issued it, which has closed by
// then. Inside a TicketScope, every server-side context created on the
// calling thread encrypts and reads its tickets with the server's keys
// (AES-256-CBC with HMAC-SHA-256). The keys are random, held in memory only,
// and die with the server; a ticket that does not carry the server's key
// name is refused and the handshake is a full one, with the server's
// certificate sent as before.

#include <array>
#include <atomic>

namespace harkel::server {

class SessionTicketKeys {
public:
    // Random keys; throws harkel::Error when no random bytes can be had.
    SessionTicketKeys();
    ~SessionTicketKeys();
    SessionTicketKeys(const SessionTicketKeys &) = delete;
    SessionTicketKeys &operator=(const SessionTicketKeys &) = delete;

    std::array<unsigned char, 16> name{};
    std::array<unsigned char, 32> aesKey{};
    std::array<unsigned char, 32> hmacKey{};
};

// While alive, server-side TLS contexts created on this thread use the keys.
// Scopes do not nest.
class TicketScope {
public:
    explicit TicketScope(const SessionTicketKeys &keys);
    ~TicketScope();
    TicketScope(const TicketScope &) = delete;
    TicketScope &operator=(const TicketScope &) = delete;
};

} // namespace harkel::server
