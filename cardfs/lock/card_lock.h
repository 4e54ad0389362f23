// Locks between processes on a card's device or image file: readers share
// the card, a writer has it alone. Open file description locks, so a lock
// belongs to one open of the card (threads and the library's own handles
// never conflict) and a shared lock turns exclusive without letting go.
#pragma once

#include <string>

namespace jekt {

enum class CardAccess { none, shared, exclusive };

// Takes or strengthens the lock on fd, waiting up to lock_wait_ms(); never
// weakens it. 0, or EWOULDBLOCK when another process kept the card, or errno.
int lock_card(int fd, CardAccess access);

// How long a process waits for a card another process holds: JEKT_LOCK_WAIT_MS
// when set, else ten seconds.
int lock_wait_ms();

// Who holds a lock on the same device or image as fd (or on the file at
// path): "process 1234 (jekt), writing". Empty when no visible process does.
std::string card_holder(int fd);
std::string card_holder(const std::string &path);

} // namespace jekt
