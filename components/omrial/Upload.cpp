/*
 * Reads the fields and files of a multipart/form-data post for one ASP request. Activate takes the
 * request and session from the current context and notes whether the content type is multipart.
 * form() splits the body on first use and caches the result in m_parts until the next Activate or
 * Deactivate. Every file accessor goes through filePart, so a missing field and a text field both
 * read as "no file". WriteFileToFileSystem turns the browser's file name into a leaf name with
 * uploadTargetName and then hands the bytes to writeUploadedFile.
 */
#include "components/omrial/Upload.h"

#include "components/omrial/UploadFile.h"
#include "components/support/ErrorHandling.h"
#include "platform/asp/Request.h"
#include "platform/asp/Session.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"
#include "platform/automation/Text.h"
#include "platform/context/Intrinsics.h"
#include "platform/nls/Nls.h"
#include "platform/win/Settings.h"

namespace omrial {

using platform::Variant;

namespace {

// This method name is the source in every error that WriteFileToFileSystem raises.
const char* const kWriteMethod = "Omrial.Upload.WriteFileToFileSystem";

uint64_t maxUploadBytes()
{
    // When the registry value is absent, DefaultMaxUploadBytes (104857600 bytes) is used; the
    // value is read each time a body is parsed.
    return platform::win::Settings::instance().readDword("HKLM\\SOFTWARE\\Nexaris\\Portalix\\Omrial", "MaxUploadBytes",
                                                          Upload::DefaultMaxUploadBytes);
}

std::string decodeFrom(uint32_t codePage, std::string_view bytes)
{
    // When the conversion fails, the raw bytes are returned unchanged.
    if (auto text = platform::nls::MultiByteToUtf8(codePage, bytes))
        return *text;
    return std::string(bytes);
}

}  // namespace

// Because the constructor activates, a new object can read the request before any ObjectControl
// activation.
Upload::Upload() { Activate(); }

Upload::~Upload() { Deactivate(); }

void Upload::Activate()
{
    try {
        const auto* intrinsics = platform::context::currentIntrinsics();
        // With no intrinsics or no request, this raises error 91, which the catch passes through
        // Err_Raise.
        auto request = intrinsics ? intrinsics->request.as<platform::asp::Request>() : nullptr;
        if (!request)
            platform::raiseStandard(platform::err::ObjectVariableNotSet, "Omrial");
        m_request = std::move(request);
        m_session = intrinsics->session.as<platform::asp::Session>();
        // Dropping the cached parse means a reactivated object splits the body of its new request.
        m_parts.reset();
        std::string type = m_request->ServerVariables().text("HTTP_CONTENT_TYPE");
        // This is a case-sensitive prefix test: "multipart/form-data; boundary=x" matches, but
        // "Multipart/Form-Data" and any shorter type do not.
        m_multipart = type.compare(0, 19, "multipart/form-data") == 0;
    } catch (const platform::Error& e) {
        support::Err_Raise(e, "Omrial.Upload.IObjectControl_Activate");
    }
}

void Upload::Deactivate()
{
    m_request.reset();
    m_parts.reset();
}

const MultipartForm* Upload::form()
{
    // For a request that is not multipart this returns null, and filePart then reports no file.
    if (!m_multipart)
        return nullptr;
    if (!m_parts) {
        // After Deactivate m_request is null, so a first read raises 91 here.
        if (!m_request)
            platform::raiseStandard(platform::err::ObjectVariableNotSet, "Omrial");
        auto body = m_request->sharedBody();
        std::string_view unread = m_request->unreadBody();
        uint64_t limit = maxUploadBytes();
        // Only the unread part of the body is compared; with the default limit, 104857601 bytes
        // are refused and 104857600 are accepted.
        if (unread.size() > limit)
            throw platform::Error(BodyTooLarge, "Omrial.Upload",
                                  "The request body of " + std::to_string(unread.size()) +
                                      " bytes is larger than the upload limit of " + std::to_string(limit) +
                                      " bytes (MaxUploadBytes)");
        // The code page comes from the session's LCID when a session exists, and from the system
        // default locale otherwise.
        uint32_t codePage = platform::nls::ansiCodePageOf(
            m_session ? static_cast<uint32_t>(m_session->LCID) : platform::nls::GetSystemDefaultLCID());
        m_parts = MultipartForm::parse(std::move(body), unread,
                                       [codePage](std::string_view bytes) { return decodeFrom(codePage, bytes); });
    }
    // The pointer refers into m_parts and is valid only until the next Activate or Deactivate
    // resets it.
    return &*m_parts;
}

const MultipartForm::Part* Upload::filePart(std::string_view name)
{
    const MultipartForm* parts = form();
    if (!parts)
        return nullptr;
    const auto* part = parts->find(name);
    // A field that exists but is not a file gives null, the same as a missing field.
    return part && part->isFile ? part : nullptr;
}

std::string_view Upload::fileBytes(std::string_view name)
{
    const auto* part = filePart(name);
    return part ? part->content : std::string_view();
}

platform::SafeArray Upload::GetFileBinary(const Variant& i_sVarName)
{
    // A Null or Empty name is looked up as "".
    std::string name = i_sVarName.isNull() || i_sVarName.isEmpty() ? std::string() : platform::CStr(i_sVarName);
    // Packed: one byte of memory per byte of the file.
    return platform::SafeArray::bytes(std::string(fileBytes(name)));
}

std::string Upload::GetFileAsString(const std::string& i_sVarName)
{
    std::string_view bytes = fileBytes(i_sVarName);
    // A leading FF FE marks UTF-16LE: pairs are read low byte first, so FF FE 41 00 gives "A", and
    // an odd last byte is dropped (FF FE 41 00 42 also gives "A").
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE) {
        std::u16string text;
        text.reserve((bytes.size() - 2) / 2);
        for (size_t i = 2; i + 1 < bytes.size(); i += 2)
            text += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                          static_cast<unsigned char>(bytes[i + 1]) << 8);
        return platform::toUtf8(text);
    }
    // Unlike form texts, the other file texts use the system ANSI code page, not the session's.
    return decodeFrom(platform::nls::GetACP(), bytes);
}

void Upload::WriteFileToFileSystem(const std::string& i_sVarName, const std::string& i_sPath)
{
    // For a request that is not multipart this does nothing and raises no error.
    if (!m_multipart)
        return;
    try {
        const auto* part = filePart(i_sVarName);
        // A missing field, a text field and an empty file all raise ZeroLengthFile.
        if (!part || part->content.empty())
            throw platform::Error(ZeroLengthFile, kWriteMethod, "Source file is zero length or non-existent");
        // The name comes from the field's value, which is the file name the browser sent.
        std::string name = uploadTargetName(part->value, kWriteMethod);
        writeUploadedFile(i_sPath, name, part->content, kWriteMethod);
    } catch (const platform::Error& e) {
        // Every error from the steps above is passed to Err_Raise under this method's name.
        support::Err_Raise(e, kWriteMethod);
    }
}

std::string Upload::GetFileContentType(const std::string& i_sVarName)
{
    const auto* part = filePart(i_sVarName);
    return part ? part->contentType : std::string();
}

std::string Upload::GetFormVar(const std::string& i_sVarName)
{
    if (!m_multipart) {
        try {
            // Any exception from the ASP form collection is swallowed, and the result is then "".
            return m_request ? m_request->Form().text(i_sVarName) : std::string();
        } catch (const std::exception&) {
            return {};
        }
    }
    // form() cannot be null here because m_multipart is true; a missing field gives "".
    const auto* part = form()->find(i_sVarName);
    return part ? part->value : std::string();
}

const platform::DispatchTable& Upload::dispatchTable() const
{
    using E = platform::DispatchTable::Entry<Upload>;
    using platform::Args;
    using platform::CStr;
    const auto M = platform::InvokeKind::Method;
    // The table is built once; each entry's number is the count of arguments it requires.
    static const platform::DispatchTable table = platform::DispatchTable::of<Upload>({
        E{"GetFileBinary", M, 1, [](Upload& u, Args& a) { return Variant(u.GetFileBinary(a.required(0))); }},
        E{"GetFileAsString", M, 1, [](Upload& u, Args& a) { return Variant(u.GetFileAsString(CStr(a.required(0)))); }},
        E{"WriteFileToFileSystem", M, 2,
          [](Upload& u, Args& a) {
              u.WriteFileToFileSystem(CStr(a.required(0)), CStr(a.required(1)));
              return Variant();
          }},
        E{"GetFileContentType", M, 1,
          [](Upload& u, Args& a) { return Variant(u.GetFileContentType(CStr(a.required(0)))); }},
        E{"GetFormVar", M, 1, [](Upload& u, Args& a) { return Variant(u.GetFormVar(CStr(a.required(0)))); }},
    });
    return table;
}

}  // namespace omrial
