// StoredValue and StoredView: a value in the form a database engine keeps it (null,
// 64-bit integer, double, text, bytes). The ADO layer turns Variants into stored values
// before it binds them and typed Variants out of them after it reads, so a provider only
// moves stored values; StoredView points into the engine's row and is valid until the
// statement moves on.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform::ado {

enum class StoredKind : uint8_t { Null, Integer, Real, Text, Blob };

struct StoredView {
    StoredKind kind = StoredKind::Null;
    int64_t integer = 0;
    double real = 0;
    std::string_view bytes;  // Text (UTF-8) and Blob
};

struct StoredValue {
    StoredKind kind = StoredKind::Null;
    int64_t integer = 0;
    double real = 0;
    std::string bytes;

    static StoredValue null() { return {}; }
    static StoredValue ofInteger(int64_t v) { return {StoredKind::Integer, v, 0, {}}; }
    static StoredValue ofReal(double v) { return {StoredKind::Real, 0, v, {}}; }
    static StoredValue ofText(std::string v) { return {StoredKind::Text, 0, 0, std::move(v)}; }
    static StoredValue ofBlob(std::string v) { return {StoredKind::Blob, 0, 0, std::move(v)}; }
    static StoredValue of(const StoredView& v) { return {v.kind, v.integer, v.real, std::string(v.bytes)}; }
    StoredView view() const { return {kind, integer, real, bytes}; }
};

}  // namespace platform::ado
