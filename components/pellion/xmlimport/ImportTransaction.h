// ImportTransaction: the transaction that one product is written in, so the look-up of
// what is stored and the write are one unit.
#pragma once

#include <functional>

namespace pellion::xmlimport {

// Runs `body` in an activity with a transaction of its own, whatever the caller's: every
// catalog connection opened inside it joins that transaction. A failure aborts it and goes on.
void inImportTransaction(const std::function<void()>& body);

}  // namespace pellion::xmlimport
