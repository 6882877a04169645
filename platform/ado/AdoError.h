// AdoError and Errors: the Connection's Errors collection. Each provider failure on a
// connection leaves one Error object (Number, Description, Source, NativeError,
// SQLState) that error handlers read after catching the raised error; the collection is
// cleared when the next failure is recorded or by Clear.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/automation/Error.h"
#include "platform/automation/Object.h"

namespace platform::ado {

class AdoError : public Object {
public:
    AdoError(int32_t number, std::string description, std::string source, int32_t nativeError, std::string sqlState)
        : m_number(number),
          m_description(std::move(description)),
          m_source(std::move(source)),
          m_nativeError(nativeError),
          m_sqlState(std::move(sqlState))
    {
    }
    std::string className() const override { return "Error"; }
    const DispatchTable& dispatchTable() const override;

    int32_t Number() const { return m_number; }
    const std::string& Description() const { return m_description; }
    const std::string& Source() const { return m_source; }
    int32_t NativeError() const { return m_nativeError; }
    const std::string& SQLState() const { return m_sqlState; }

private:
    int32_t m_number;
    std::string m_description;
    std::string m_source;
    int32_t m_nativeError;
    std::string m_sqlState;
};

class Errors : public Object {
public:
    std::string className() const override { return "Errors"; }
    const DispatchTable& dispatchTable() const override;

    int32_t Count() const { return static_cast<int32_t>(m_items.size()); }
    // 0-based index; out of range raises ADO's item-not-found error.
    std::shared_ptr<AdoError> Item(int32_t index) const;
    void Clear() { m_items.clear(); }

    // Replaces the collection with the errors of one failure.
    void record(const platform::Error& e);

private:
    std::vector<std::shared_ptr<AdoError>> m_items;
};

}  // namespace platform::ado
