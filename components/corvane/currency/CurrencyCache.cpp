// The thread's held home and euro currencies and the count of committed changes.
#include "components/corvane/currency/CurrencyCache.h"

#include <atomic>
#include <chrono>
#include <cstdint>

#include "platform/context/ObjectContext.h"
#include "platform/context/Transaction.h"

namespace corvane::currencycache {

namespace {

constexpr auto kMaxAge = std::chrono::seconds(60);

std::atomic<Now> g_now{nullptr};

Clock::time_point now()
{
    Now clock = g_now.load(std::memory_order_acquire);
    return clock ? clock() : Clock::now();
}

// Counts the committed changes of the currency tables made in this process.
std::atomic<uint64_t> g_changes{0};

struct Held {
    DictionaryPtr record;
    uint64_t changes = 0;
    Clock::time_point readAt;
};

thread_local Held t_home;
thread_local Held t_euro;

DictionaryPtr current(Held& held)
{
    if (!held.record)
        return nullptr;
    if (held.changes != g_changes.load(std::memory_order_acquire) || now() - held.readAt > kMaxAge) {
        held.record.reset();
        return nullptr;
    }
    return held.record;
}

void hold(Held& held, DictionaryPtr record)
{
    held.record = std::move(record);
    held.changes = g_changes.load(std::memory_order_acquire);
    held.readAt = now();
}

// Enlisted once per transaction after the write it follows, so it counts the change
// only once the database has committed it (resources commit in the order they enlisted).
class ChangeOnCommit : public platform::context::TransactionResource {
public:
    void commit() override { g_changes.fetch_add(1, std::memory_order_acq_rel); }
    void rollback() override {}
};

}  // namespace

DictionaryPtr home() { return current(t_home); }
DictionaryPtr euro() { return current(t_euro); }
void setHome(DictionaryPtr record) { hold(t_home, std::move(record)); }
void setEuro(DictionaryPtr record) { hold(t_euro, std::move(record)); }

void tablesChanged()
{
    if (auto transaction = platform::context::currentTransaction();
        transaction && transaction->state() == platform::context::Transaction::State::Active) {
        transaction->resource("corvane.currency-tables-changed",
                              [] { return std::make_shared<ChangeOnCommit>(); });
        return;
    }
    g_changes.fetch_add(1, std::memory_order_acq_rel);
}

void setClock(Now clock) { g_now.store(clock, std::memory_order_release); }

DictionaryPtr copyOf(const DictionaryPtr& record)
{
    if (!record)
        return nullptr;
    auto copy = platform::Dictionary::create(record->compareMode());
    for (const auto& e : record->entries())
        copy->Add(e.key, e.item);
    return copy;
}

}  // namespace corvane::currencycache
