// guard.h: what keeps one client or a crowd from swamping the board: the per-address upload
// rate and the verification slots (workers and a short queue).
#pragma once
#include <string>

void guardSetup(int uploadsPerMinute, int uploadBurst, int workers, int queue);
// True when this address may upload now; otherwise the seconds until it may.
bool guardRate(const std::string& address, int& retryAfter);
// An address that sent a forged replay waits: seconds from now on, every upload of it is refused.
void guardHoldBack(const std::string& address, int seconds);
// True when this address is not held back; otherwise the seconds it still waits.
bool guardFree(const std::string& address, int& retryAfter);
// Takes a worker, waiting in the queue when every worker is busy; false when the queue is full.
bool guardEnter();
void guardLeave();
