// guard.h: the one place that decides whether an upload is let in: other sites' pages (and
// which of them --allow-origin lets read the API and send uploads), the
// content type, held names, the wait after a played refusal, the upload rate (shared or this server's), one
// upload in hand per address, and the places among the workers and their queue. Each of those
// refusals is answered here, with its status, its sentence and its Retry-After; the upload's own
// faults (its name, token and bytes) are its handler's (routes.cpp).
#pragma once
#include <string>

#include "config.h"
#include "http.h"
#include "store.h"

// Let in (status 0), or refused with status, sentence and, when above 0, Retry-After seconds.
struct GuardAnswer {
  int status = 0;
  std::string sentence;
  int retryAfter = 0;
};

// Called once by main before the server listens; the store counts the rate when it shares one.
void guardSetup(const BoardConfig& config, const StoreOps* ops, Store* store);
// Once an upload's head is in, before any of its body is read. Let in, the address holds its
// one upload in hand until guardUploadEnded.
GuardAnswer guardUploadHead(const Request& req);
void guardUploadEnded(const std::string& clientKey);
// A browser's question before another site's page sends an upload or reads with its token
// (OPTIONS with Access-Control-Request-Method): let in for an --allow-origin site asking for
// GET or POST with Authorization and Content-Type, else 403 with the sentence.
GuardAnswer guardPreflight(const Request& req);
// On every answer: the API's answers to an --allow-origin site name it as allowed to read them
// (and a preflight let in says what it may send); nothing for any other site.
void guardSiteHeaders(const Request& req, Response& res);
// Once its head is let in, before any of its body is read: a place among the workers and the
// queue (kept until guardQueueLeft, called once it is played, answered or cut), or 503 when
// every place is taken or the server stops.
GuardAnswer guardQueueTake();
void guardQueueLeft();
// The answer to an upload in hand that cannot be played now (the server stops).
GuardAnswer guardBusy();
// Within the upload's handler: waits in its place until a worker is free, then holds it.
void guardEnter();
void guardLeave();
// The upload was played and refused (for any reason, answer its refusal): its address waits
// before the next, and the file (by its SHA-256 digest) is remembered a while with its answer.
void guardRefusedAfterPlay(const std::string& clientKey, double playedSeconds,
                           const std::string& digest, const GuardAnswer& answer);
// True with the answer when this file was refused after its play a short while ago.
bool guardRefusedBefore(const std::string& digest, GuardAnswer& answer);
// A dear read (a list of every day, or a page not kept yet, which a reader thread builds):
// taken from the address's bucket (--page-builds-per-second), or 429 with Retry-After.
GuardAnswer guardDearRead(const std::string& clientKey);
// No upload is let into the queue from now on.
void guardStop();
