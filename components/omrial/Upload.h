// Upload: the fields and files of a form posted as multipart/form-data, which the ASP
// request object cannot read itself, and writing an uploaded file into a folder.
//
// Made for one request: creation takes the request and the session from the current
// request's objects. The body is split once, on the first read that needs it; a body
// larger than the MaxUploadBytes setting (DWORD under
// HKLM\SOFTWARE\Nexaris\Portalix\Omrial, default 100 MB) is refused before it is split.
// Texts are read in the code page of the session's locale; file contents stay bytes and
// are not copied out of the request's body. For a request of another content type,
// GetFormVar reads the ASP form collection. Never votes.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "components/omrial/MultipartForm.h"
#include "platform/automation/Object.h"
#include "platform/automation/SafeArray.h"
#include "platform/context/ObjectControl.h"

namespace platform::asp {
class Request;
class Session;
}  // namespace platform::asp

namespace omrial {

class Upload : public platform::Object, public platform::context::ObjectControl {
public:
    static constexpr const char* ProgID = "Omrial.Upload";
    static constexpr const char* ClassID = "{C26B0525-6E94-44C1-93F6-AECF40B02F53}";
    // The error of a file field without bytes.
    static constexpr int32_t ZeroLengthFile = static_cast<int32_t>(0x80040001);
    // The error of a body larger than the setting allows.
    static constexpr int32_t BodyTooLarge = static_cast<int32_t>(0x80040002);
    static constexpr uint32_t DefaultMaxUploadBytes = 100u * 1024 * 1024;

    // Activates: a thread that serves no request raises 91 through the error log.
    Upload();
    ~Upload() override;
    std::string className() const override { return "Upload"; }
    const platform::DispatchTable& dispatchTable() const override;

    void Activate() override;
    void Deactivate() override;

    // The file's bytes as a byte array (Byte()), packed: a byte of memory per byte.
    platform::SafeArray GetFileBinary(const platform::Variant& i_sVarName);
    std::string GetFileAsString(const std::string& i_sVarName);
    void WriteFileToFileSystem(const std::string& i_sVarName, const std::string& i_sPath);
    std::string GetFileContentType(const std::string& i_sVarName);
    std::string GetFormVar(const std::string& i_sVarName);

    // For C++ callers: the bytes of a file field without a byte array (empty when there
    // are none), and the parsed form (null when the request is not multipart).
    std::string_view fileBytes(std::string_view name);
    const MultipartForm* form();

private:
    const MultipartForm::Part* filePart(std::string_view name);

    std::shared_ptr<platform::asp::Request> m_request;
    std::shared_ptr<platform::asp::Session> m_session;
    std::optional<MultipartForm> m_parts;
    bool m_multipart = false;
};

}  // namespace omrial
