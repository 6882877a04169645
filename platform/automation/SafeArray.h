// SafeArray: an automation array of Variants with any number of dimensions and any
// lower bounds. Elements are stored with the first index varying fastest, as automation
// lays them out, so a GetRows result (field, row) keeps each row's fields together.
//
// A byte array (Byte(), made by bytes()) keeps its elements packed, one byte each, and
// hands them out as byteData(). Reaching its elements as Variants (at, items, ReDim)
// unpacks it into an array of Variants holding Bytes, at a Variant's cost per byte.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/automation/Variant.h"

namespace platform {

class SafeArray {
public:
    struct Bound {
        int32_t lower = 0;
        int32_t count = 0;
    };

    // An array with no elements and one dimension (LBound 0, UBound -1), as Array() gives.
    SafeArray();
    explicit SafeArray(std::vector<Bound> bounds);
    // A one-dimensional array of the given elements starting at `lower`.
    static SafeArray vector(std::vector<Variant> items, int32_t lower = 0);
    // Dimensions given as upper bounds with lower bound 0, as Dim a(n, m) does.
    static SafeArray withUpperBounds(std::initializer_list<int32_t> uppers);
    // A one-dimensional byte array of `data`, packed.
    static SafeArray bytes(std::string data, int32_t lower = 0);

    // Whether the elements are bytes kept packed; byteData() then holds them.
    bool isBytes() const { return m_packed; }
    const std::string& byteData() const { return m_bytes; }

    int dims() const { return static_cast<int>(m_bounds.size()); }
    // Dimensions count from 1; a dimension out of range raises subscript error 9.
    int32_t lbound(int dim = 1) const;
    int32_t ubound(int dim = 1) const;
    size_t size() const { return m_packed ? m_bytes.size() : m_items.size(); }

    // Element access; an index outside the bounds raises subscript error 9.
    Variant& at(int32_t i);
    const Variant& at(int32_t i) const;
    Variant& at(int32_t i, int32_t j);
    const Variant& at(int32_t i, int32_t j) const;
    Variant& at(std::initializer_list<int32_t> index);
    const Variant& at(std::initializer_list<int32_t> index) const;

    // ReDim Preserve: only the last dimension may change; elements keep their place.
    void redimPreserve(int32_t newUpper);
    // ReDim: new bounds, all elements Empty.
    void redim(std::vector<Bound> bounds);

    // Elements in storage order.
    std::vector<Variant>& items()
    {
        unpack();
        return m_items;
    }
    const std::vector<Variant>& items() const
    {
        unpack();
        return m_items;
    }
    const std::vector<Bound>& bounds() const { return m_bounds; }

    bool operator==(const SafeArray& other) const;

private:
    size_t offset(const int32_t* index, size_t n) const;
    // Turns packed bytes into Variants; the array is one of Variants afterwards.
    void unpack() const;

    std::vector<Bound> m_bounds;
    mutable std::vector<Variant> m_items;
    mutable std::string m_bytes;
    mutable bool m_packed = false;
};

}  // namespace platform
