// ImportTransaction: the transaction that one product or one part number's prices are
// written in, so the look-up of what is stored and the write are one unit.
#pragma once

#include <functional>

namespace pellion::xmlimport {

enum class Joins {
    Nothing,        // a transaction of its own, whatever the caller's
    CallersOrOwn,   // the caller's transaction when there is one, else one of its own
};

// Runs `body` in an activity of its own: every catalog connection opened inside it joins
// its transaction. A failure aborts a transaction of its own and leaves the caller's to
// the caller; the failure goes on.
void inImportTransaction(Joins joins, const std::function<void()>& body);

}  // namespace pellion::xmlimport
