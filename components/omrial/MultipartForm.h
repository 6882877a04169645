// MultipartForm: the fields and files of a multipart/form-data body, split once.
//
// The first line of the body is the boundary; each part runs from one boundary to the
// next and the closing boundary ("--" after it) ends the form. A part's headers end at
// its blank line; its field name and file name are parameters of its Content-Disposition
// header, so text in a field's value never makes it a file. Field names, values, file
// names and content types are decoded by the caller's decoder (the session's code page);
// file contents stay bytes and are not copied: they are views into the body, which the
// form keeps alive.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace omrial {

class MultipartForm {
public:
    struct Part {
        std::string name;         // the field name in lower case
        std::string value;        // a field's value; for a file, its name as the browser sent it
        bool isFile = false;
        std::string contentType;  // files only
        std::string_view content; // files only: the bytes, inside the body
    };
    using Decoder = std::function<std::string(std::string_view)>;

    MultipartForm() = default;

    // Splits `body`, a view into `owner`. A body without a CR, or starting with one, is an
    // empty form. A part without its blank line, its Content-Disposition name, a closing
    // quotation mark or (files) its Content-Type raises 5; two parts whose names are equal
    // without regard to case raise 457.
    static MultipartForm parse(std::shared_ptr<const std::string> owner, std::string_view body,
                               const Decoder& decode);

    // The part of a field name compared without regard to case, or null.
    const Part* find(std::string_view name) const;
    size_t size() const { return m_parts.size(); }
    const std::vector<Part>& parts() const { return m_parts; }

private:
    void add(Part part);

    std::shared_ptr<const std::string> m_body;
    std::vector<Part> m_parts;
    std::unordered_map<std::string, size_t> m_index;  // case-folded name -> part
};

}  // namespace omrial
