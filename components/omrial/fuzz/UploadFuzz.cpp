// libFuzzer target over the multipart parser and the upload writer: any body either splits
// or raises 5 or 457, and every file part is either refused with 52 or written as one
// plain file directly inside the folder, never anywhere else.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "components/omrial/MultipartForm.h"
#include "components/omrial/UploadFile.h"
#include "platform/automation/Error.h"
#include "platform/nls/Nls.h"

namespace fs = std::filesystem;

namespace {

const fs::path& root()
{
    static const fs::path r = [] {
        fs::path p = fs::temp_directory_path() / ("omrial-upload-fuzz-" + std::to_string(::getpid()));
        fs::remove_all(p);
        fs::create_directories(p / "in");
        return p;
    }();
    // Registered after the path exists, so it runs before the path is destroyed.
    static const bool cleanup = std::atexit([] {
        std::error_code ec;
        fs::remove_all(r, ec);
    }) == 0;
    (void)cleanup;
    return r;
}

void check(bool ok)
{
    if (!ok)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const uint32_t codePages[] = {1252, 1250, 1251, 932};
    uint32_t codePage = codePages[size ? data[0] % 4 : 0];
    auto body = std::make_shared<const std::string>(reinterpret_cast<const char*>(data), size);
    const fs::path folder = root() / "in";
    try {
        auto form = omrial::MultipartForm::parse(body, *body, [codePage](std::string_view bytes) {
            return platform::nls::MultiByteToUtf8(codePage, bytes).value_or(std::string());
        });
        for (const auto& part : form.parts()) {
            check(form.find(part.name) == &part);
            if (!part.isFile)
                continue;
            check(part.content.data() >= body->data() && part.content.data() + part.content.size() <= body->data() + body->size());
            try {
                std::string name = omrial::uploadTargetName(part.value, "fuzz");
                check(name.find('/') == std::string::npos && name != "." && name != "..");
                omrial::writeUploadedFile(folder.string(), name, part.content, "fuzz");
                check(fs::is_regular_file(fs::symlink_status(folder / name)));
            } catch (const platform::Error& e) {
                check(e.number() == 52);
            }
        }
    } catch (const platform::Error& e) {
        check(e.number() == platform::err::InvalidProcedureCall || e.number() == platform::err::KeyAlreadyAssociated);
    }
    // Nothing but plain files directly in the folder, and nothing beside it.
    for (const auto& e : fs::directory_iterator(root()))
        check(e.path() == folder);
    for (const auto& e : fs::directory_iterator(folder)) {
        check(e.is_regular_file() && !e.is_symlink());
        fs::remove(e.path());
    }
    return 0;
}
