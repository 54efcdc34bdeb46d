// client_address.h: who a request comes from: the TCP peer, or behind a trusted proxy the last
// X-Forwarded-For hop it did not write itself; what the per-address limits count (an IPv6
// client by its /64, and the wider network the per-network caps count: an IPv4 /24, an IPv6 /48);
// and the address ranges (CIDRs) --trust-proxy takes.
#pragma once
#include <string>
#include <vector>

struct sockaddr;

// An address kept as 16 bytes, IPv4 as ::ffff:a.b.c.d.
struct ClientAddress {
  unsigned char bytes[16] = {};
};

// Parses a CIDR list ("10.0.0.0/8,::1"): the entries in out; false on a malformed entry.
bool clientCidrsValid(const std::string& list, std::vector<std::string>& out);
// The proxies whose X-Forwarded-For is believed (entries as clientCidrsValid takes); false with
// the reason on a malformed one. Called once before the server listens.
bool clientTrustProxies(const std::vector<std::string>& cidrs, std::string& fault);
// The peer of an accepted connection; false for a family that is not IPv4 or IPv6.
bool clientFromSocket(const struct sockaddr* addr, ClientAddress& out);
bool clientIsTrustedProxy(const ClientAddress& a);
bool clientIsLoopback(const ClientAddress& a);
// The client of a request from this peer: from a trusted proxy, the last hop of the
// X-Forwarded-For chain (its headers joined with commas) that is not a trusted proxy itself.
ClientAddress clientBehindProxies(const ClientAddress& peer, const std::string& forwardedFor);
// The address as text (IPv4 dotted).
std::string clientText(const ClientAddress& a);
// What the per-address limits count: the address, or an IPv6 one's /64.
std::string clientKey(const ClientAddress& a);
// What the per-network connection cap counts: an IPv4 address's /24, an IPv6 one's /48.
std::string clientNetwork(const ClientAddress& a);
