// CurrencyCache: the home and euro currency records each thread keeps between calls.
//
// A held record stays until the currency tables change: the writers of this library
// count a change once their transaction commits (at once outside one), and a record read
// before the latest change is no longer served. Changes made by other processes are
// caught by age: a record older than a minute is read again. Callers get copies, so
// nothing they do to a record reaches the thread's own.
#pragma once

#include <chrono>
#include <memory>

#include "platform/automation/Dictionary.h"

namespace corvane::currencycache {

using DictionaryPtr = std::shared_ptr<platform::Dictionary>;

// The held record, or null when none is held or it is out of date.
DictionaryPtr home();
DictionaryPtr euro();
// Holds the record (null empties the slot) as of now.
void setHome(DictionaryPtr record);
void setEuro(DictionaryPtr record);

// The currency tables changed: after the current transaction commits, or now.
void tablesChanged();

// The clock the records' age is read from; null restores the steady clock. Set only
// while no other thread uses the cache.
using Clock = std::chrono::steady_clock;
using Now = Clock::time_point (*)();
void setClock(Now now);

// A new dictionary with the same compare mode and entries; null stays null.
DictionaryPtr copyOf(const DictionaryPtr& record);

}  // namespace corvane::currencycache
