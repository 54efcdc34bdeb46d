// client_address.cpp: addresses, address ranges and the client behind trusted proxies; the
// HTTP adapter asks it who each connection and request is.
#include "client_address.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>

namespace {

// Brings address text and socket addresses into one 16-byte form, IPv4 under its mapped prefix, so
// a single range test serves both families. clientTrustProxies fills the shared list of ranges,
// which is read with no lock and so must be settled before requests are served.
// clientBehindProxies walks a forwarded chain against that list, and the text functions turn an
// address into the keys that limits count by.
struct Cidr {
  ClientAddress base;
  int bits = 0;
};

std::vector<Cidr> trusted;

bool parseAddress(const std::string& text, ClientAddress& out) {
  struct in6_addr six;
  struct in_addr four;
  if (inet_pton(AF_INET6, text.c_str(), &six) == 1) {
    memcpy(out.bytes, &six, 16);
    return true;
  }
  if (inet_pton(AF_INET, text.c_str(), &four) == 1) {
    memset(out.bytes, 0, 10);
    out.bytes[10] = out.bytes[11] = 0xff;
    memcpy(out.bytes + 12, &four, 4);
    return true;
  }
  return false;
}

bool isMappedFour(const ClientAddress& a) {
  static const unsigned char prefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  return memcmp(a.bytes, prefix, 12) == 0;
}

bool inCidr(const ClientAddress& a, const Cidr& c) {
  int whole = c.bits / 8, rest = c.bits % 8;
  if (memcmp(a.bytes, c.base.bytes, static_cast<size_t>(whole)) != 0) return false;
  // A /128 has whole = 16, so this return also keeps the lines below from reading past the 16
  // bytes.
  if (rest == 0) return true;
  unsigned char mask = static_cast<unsigned char>(0xff << (8 - rest));
  return (a.bytes[whole] & mask) == (c.base.bytes[whole] & mask);
}

bool parseCidr(const std::string& text, Cidr& out) {
  size_t slash = text.find('/');
  std::string host = text.substr(0, slash);
  if (!parseAddress(host, out.base)) return false;
  bool four = host.find(':') == std::string::npos;
  int most = four ? 32 : 128;
  out.bits = most;
  if (slash != std::string::npos) {
    std::string bits = text.substr(slash + 1);
    // Three digits at most keep stoi from throwing; 999 still falls to the bound below.
    if (bits.empty() || bits.size() > 3 || bits.find_first_not_of("0123456789") != std::string::npos)
      return false;
    out.bits = std::stoi(bits);
    if (out.bits > most) return false;
  }
  // Moves an IPv4 prefix past the 96 mapped bits: /8 becomes 104, and /0 becomes 96, which covers
  // IPv4 alone.
  if (four) out.bits += 96;
  return true;
}

}  // namespace

bool clientCidrsValid(const std::string& list, std::vector<std::string>& out) {
  out.clear();
  size_t at = 0;
  // With <=, a trailing comma or an empty list yields an empty entry, which parseCidr refuses.
  while (at <= list.size()) {
    size_t end = list.find(',', at);
    if (end == std::string::npos) end = list.size();
    std::string one = list.substr(at, end - at);
    Cidr c;
    if (!parseCidr(one, c)) return false;
    out.push_back(one);
    at = end + 1;
  }
  return !out.empty();
}

bool clientTrustProxies(const std::vector<std::string>& cidrs, std::string& fault) {
  trusted.clear();
  for (const std::string& text : cidrs) {
    Cidr c;
    if (!parseCidr(text, c)) {
      fault = "not an address or CIDR: " + text;
      return false;
    }
    trusted.push_back(c);
  }
  return true;
}

bool clientFromSocket(const struct sockaddr* addr, ClientAddress& out) {
  if (!addr) return false;
  if (addr->sa_family == AF_INET6) {
    memcpy(out.bytes, &reinterpret_cast<const struct sockaddr_in6*>(addr)->sin6_addr, 16);
    return true;
  }
  if (addr->sa_family == AF_INET) {
    memset(out.bytes, 0, 10);
    out.bytes[10] = out.bytes[11] = 0xff;
    memcpy(out.bytes + 12, &reinterpret_cast<const struct sockaddr_in*>(addr)->sin_addr, 4);
    return true;
  }
  return false;
}

bool clientIsTrustedProxy(const ClientAddress& a) {
  for (const Cidr& c : trusted)
    if (inCidr(a, c)) return true;
  return false;
}

bool clientIsLoopback(const ClientAddress& a) {
  Cidr four, six;
  parseCidr("127.0.0.0/8", four);
  parseCidr("::1/128", six);
  return inCidr(a, four) || inCidr(a, six);
}

ClientAddress clientBehindProxies(const ClientAddress& peer, const std::string& forwardedFor) {
  ClientAddress client = peer;
  if (!clientIsTrustedProxy(peer)) return client;
  std::vector<std::string> hops;
  size_t at = 0;
  while (at <= forwardedFor.size()) {
    size_t end = forwardedFor.find(',', at);
    if (end == std::string::npos) end = forwardedFor.size();
    std::string hop = forwardedFor.substr(at, end - at);
    size_t first = hop.find_first_not_of(" \t"), last = hop.find_last_not_of(" \t");
    if (first != std::string::npos) hops.push_back(hop.substr(first, last - first + 1));
    at = end + 1;
  }
  for (size_t i = hops.size(); i-- > 0;) {
    ClientAddress hop;
    if (!parseAddress(hops[i], hop)) break;  // a hop no proxy of ours wrote: stop believing
    client = hop;
    if (!clientIsTrustedProxy(hop)) break;
  }
  return client;
}

std::string clientText(const ClientAddress& a) {
  char text[INET6_ADDRSTRLEN] = "";
  if (isMappedFour(a)) inet_ntop(AF_INET, a.bytes + 12, text, sizeof text);
  else inet_ntop(AF_INET6, a.bytes, text, sizeof text);
  return text;
}

// IPv6 addresses count by their /64: a home or a host is given a whole /64.
std::string clientKey(const ClientAddress& a) {
  // Must come before the masking: a mapped address starts with 8 zero bytes, so all IPv4 clients
  // would share the key ::/64.
  if (isMappedFour(a)) return clientText(a);
  ClientAddress net = a;
  memset(net.bytes + 8, 0, 8);
  return clientText(net) + "/64";
}

// One home or host holds a /64 at most, one site or provider's customer a /48; over IPv4 a /24
// is the smallest block routed on its own.
std::string clientNetwork(const ClientAddress& a) {
  ClientAddress net = a;
  if (isMappedFour(a)) {
    net.bytes[15] = 0;
    return clientText(net) + "/24";
  }
  memset(net.bytes + 6, 0, 10);
  return clientText(net) + "/48";
}
