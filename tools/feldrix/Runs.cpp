// The runs of the loader and the program around them.
#include "tools/feldrix/Runs.h"

#include <chrono>
#include <memory>

#include "platform/ado/Connection.h"
#include "platform/automation/Error.h"
#include "platform/xml/SaxReader.h"
#include "platform/xml/SchemaCache.h"
#include "tools/feldrix/CBMECatDocumentProcessor.h"
#include "tools/feldrix/CBMECatHandlerRegistry.h"
#include "tools/feldrix/CUploadDBSession.h"
#include "tools/feldrix/CUploadLog.h"
#include "tools/feldrix/Globals.h"
#include "tools/feldrix/Messages.h"
#include "tools/feldrix/RunCache.h"

namespace feldrix {

namespace {

// Wall-clock seconds since `start`: the parse waits on the disk and the database, which a
// CPU-time clock would not count.
double secondsSince(std::chrono::steady_clock::time_point start)
{
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    return static_cast<double>(ms.count()) / 1000.0;
}

// The run's error lines written before its parse began, and those of the parse of an upload
// that committed: what it failed to load, which the exit status tells.
int32_t g_errorsBeforeParse = 0;
int32_t g_committedErrors = 0;

// The text followed by the run's first error lines, so a user without the protocol file
// (or without it at hand) still sees why.
std::string withFirstErrors(const std::string& text)
{
    std::string out = text;
    auto first = g_uploadLog.FirstErrors();
    for (const auto& line : first)
        out += "\n  " + line;
    if (static_cast<size_t>(g_uploadLog.ErrorCount()) > first.size())
        out += "\n  ...";
    return out;
}

void showMessage(BoxKind kind, int textId, int captionId)
{
    std::string text = LoadMessage(textId);
    CurrentRunUi().Message(kind, kind == BoxKind::Error ? withFirstErrors(text) : text, LoadMessage(captionId));
}

// A protocol file was named but cannot be written: the run stops before anything else.
bool protocolUnwritable(const RunParameters& p)
{
    if (p.protocolFile.empty() || g_uploadLog.IsOpen())
        return false;
    CurrentRunUi().Message(BoxKind::Error,
                           FormatMessage(LoadMessage(1037).c_str(), p.protocolFile.c_str(),
                                         g_uploadLog.OpenError().c_str()),
                           LoadMessage(185));
    return true;
}

// The messages that end a run, by what became of it: the question whether to open the
// protocol, or the box where there is none to open.
struct ClosingTexts {
    int askDone, askFailed;
    int done, failed;
};

// An upload that failed loaded nothing: its transaction was rolled back (or never begun).
constexpr ClosingTexts uploadEnd{188, 1052, 224, 1051};

// The box that ends a run: with a protocol file the question whether to open it (where
// the interface can ask), otherwise what became of the run. Either says whether the run
// failed.
void closingBox(const RunParameters& p, bool ok, const ClosingTexts& texts)
{
    RunUi& ui = CurrentRunUi();
    if (!p.protocolFile.empty() && ui.CanAsk()) {
        if (ui.Ask(LoadMessage(ok ? texts.askDone : texts.askFailed), LoadMessage(189)) &&
            !OpenWithDesktop(p.protocolFile))
            ui.Message(BoxKind::Error, FormatMessage(LoadMessage(243).c_str(), p.protocolFile.c_str()),
                       LoadMessage(185));
        return;
    }
    if (ok)
        ui.Message(BoxKind::Information, LoadMessage(texts.done), LoadMessage(189));
    else
        ui.Message(BoxKind::Error, withFirstErrors(LoadMessage(texts.failed)), LoadMessage(189));
}

// The end of an upload that committed although some of its lines were errors: the count,
// and where the protocol is not at hand the first errors themselves.
void closingBoxWithErrors(const RunParameters& p, int32_t errors)
{
    RunUi& ui = CurrentRunUi();
    if (!p.protocolFile.empty() && ui.CanAsk()) {
        if (ui.Ask(FormatMessage(LoadMessage(1030).c_str(), errors), LoadMessage(189)) &&
            !OpenWithDesktop(p.protocolFile))
            ui.Message(BoxKind::Error, FormatMessage(LoadMessage(243).c_str(), p.protocolFile.c_str()),
                       LoadMessage(185));
        return;
    }
    ui.Message(BoxKind::Error, withFirstErrors(FormatMessage(LoadMessage(1029).c_str(), errors)), LoadMessage(189));
}

// Why the parse failed, unless the error handler's line said so already.
void logParseFailure(const BMEcatErrorHandler& errors, const platform::Error& e)
{
    if (errors.Reported(e))
        return;
    if (!e.description().empty())
        g_uploadLog.Log(logError, "%s", e.description().c_str());
    else
        g_uploadLog.LogId(logError, 195);
}

// Hands the reader's events to the loader until the catalog database has ended the upload's
// transaction by itself: then the parse stops, since nothing after could be loaded and
// every statement would only fail again.
class UntilTransactionEnds : public platform::xml::SaxContentHandler {
public:
    UntilTransactionEnds(platform::xml::SaxContentHandler& loader, const CUploadDBSession& session)
        : m_loader(loader), m_session(session)
    {
    }
    void documentLocator(const platform::xml::SaxLocator& locator) override { m_loader.documentLocator(locator); }
    void startDocument() override { m_loader.startDocument(); }
    void endDocument() override
    {
        m_loader.endDocument();
        stopWhenEnded();
    }
    void startElement(std::string_view uri, std::string_view localName, std::string_view qName,
                      const platform::xml::SaxAttributes& attributes) override
    {
        m_loader.startElement(uri, localName, qName, attributes);
        stopWhenEnded();
    }
    void endElement(std::string_view uri, std::string_view localName, std::string_view qName) override
    {
        m_loader.endElement(uri, localName, qName);
        stopWhenEnded();
    }
    void characters(std::string_view text) override
    {
        m_loader.characters(text);
        stopWhenEnded();
    }
    void processingInstruction(std::string_view target, std::string_view data) override
    {
        m_loader.processingInstruction(target, data);
    }

private:
    void stopWhenEnded() const
    {
        // The session wrote why when the database ended the transaction.
        if (m_session.TransactionEnded())
            throw HandlerStop(E_FAIL, "Feldrix", "The catalog database ended the upload's transaction.");
    }

    platform::xml::SaxContentHandler& m_loader;
    const CUploadDBSession& m_session;
};

}  // namespace

bool ValidateXmlFile(const std::string& bmecatPath, const std::string& schemaPath)
{
    std::shared_ptr<platform::xml::SchemaCache> schemas;
    if (!schemaPath.empty()) {
        g_uploadLog.LogId(logAlways, 192, schemaPath.c_str());
        try {
            schemas = std::make_shared<platform::xml::SchemaCache>();
            schemas->add(BMEcatNamespace, schemaPath);
        } catch (const platform::Error& e) {
            g_uploadLog.Log(logError, "%s", e.description().c_str());
            return false;
        }
    }
    platform::xml::SaxReader reader;
    BMEcatContentHandler content;
    BMEcatErrorHandler errors;
    reader.setContentHandler(&content);
    if (schemas) {
        reader.setSchemas(schemas);
        reader.setExhaustiveErrors(true);
    }
    reader.setErrorHandler(&errors);
    try {
        reader.parseURL(bmecatPath);
    } catch (const platform::Error& e) {
        logParseFailure(errors, e);
        return false;
    }
    if (g_bValidationError)
        g_uploadLog.LogId(logWarning, 231);
    else
        g_uploadLog.LogId(logAlways, 196);
    return true;
}

bool ParseAndUpload(const std::string& bmecatPath)
{
    auto start = std::chrono::steady_clock::now();
    // What a committed run still reports counts from here.
    g_errorsBeforeParse = g_uploadLog.ErrorCount();
    // What an earlier run in this process found may have been rolled back.
    g_runCache.Forget();
    CUploadDBSession session;
    platform::xml::SaxReader reader;
    BMEcatContentHandler content;
    UntilTransactionEnds events(content, session);
    BMEcatErrorHandler errors;
    reader.setContentHandler(&events);
    reader.setErrorHandler(&errors);

    bool commitCandidate = true;
    session.Initialize();
    g_columnWidths = session.GetColumnWidths();
    g_catalogConnection = session.GetConnection(1);
    g_commonConnection = session.GetConnection(2);

    if (g_columnWidths.empty() || !g_catalogConnection || !g_commonConnection) {
        // The session said why (another load may have taken the database since the widths
        // were read); a parse without it could only fail article by article.
        commitCandidate = false;
        g_uploadLog.LogId(logError, 198);
    } else {
        try {
            reader.parseURL(bmecatPath);
            if (g_bUploadError)
                commitCandidate = false;
        } catch (const HandlerStop&) {
            // The handler wrote its own reason.
            commitCandidate = false;
        } catch (const platform::Error& e) {
            commitCandidate = false;
            logParseFailure(errors, e);
        } catch (const std::exception& e) {
            commitCandidate = false;
            g_uploadLog.Log(logError, "%s", e.what());
        }
    }

    bool tried = commitCandidate && g_bCommitAllowed;
    bool committed = tried && session.CommitTransaction() == S_OK;
    // A commit that the database answered by ending the transaction ends as a failed load.
    if (!tried || (!committed && session.TransactionEnded()))
        session.RollbackTransaction();

    g_uploadLog.LogId(logAlways, 199, secondsSince(start));
    // The handlers hold nothing past the parse; the connections close with the session.
    g_handlerRegistry.ReleaseAll();
    g_catalogConnection.reset();
    g_commonConnection.reset();
    return committed;
}

bool RunUpload(const RunParameters& p)
{
    g_committedErrors = 0;
    g_uploadLog.ResetCounts();
    g_uploadLog.Open(p.protocolFile, p.append, p.logOption);
    if (protocolUnwritable(p))
        return false;
    g_uploadLog.LogId(logAlways, 181);
    g_uploadLog.LogId(logAlways, 182, p.bmecatFile.c_str());

    auto widthSession = std::make_unique<CUploadDBSession>();
    // Without both databases nothing can be checked or loaded: the run ends here, before
    // widths of nothing could refuse every text (or a catalog without its seed data fail
    // group by group).
    if (FAILED(widthSession->Initialize()) || (g_columnWidths = widthSession->GetColumnWidths()).empty() ||
        !widthSession->CheckCatalogSeeded()) {
        g_uploadLog.LogId(logError, 198);
        g_uploadLog.LogId(logAlways, 191);
        showMessage(BoxKind::Error, 198, 185);
        return false;
    }

    if (!p.schemaFile.empty()) {
        g_bValidateMode = true;
        if (!FileExists(p.schemaFile)) {
            g_uploadLog.LogId(logError, 183, p.schemaFile.c_str());
            showMessage(BoxKind::Error, 184, 185);
            return false;
        }
        if (!ValidateXmlFile(p.bmecatFile, p.schemaFile)) {
            g_uploadLog.LogId(logError, 186);
            if (p.protocolFile.empty())
                showMessage(BoxKind::Error, 186, 185);
            return false;
        }
        g_bValidateMode = false;
        // A file that breaks its schema is not loaded: its errors are in the protocol.
        if (g_bValidationError) {
            g_uploadLog.LogId(logAlways, 191);
            closingBox(p, false, uploadEnd);
            return false;
        }
    } else {
        g_uploadLog.LogId(logWarning, 187);
    }

    // The width session's connection reads nothing more; its transaction holds no write.
    widthSession.reset();
    bool committed;
    {
        ProgressScope progress(ProgressMode::Upload, p.bmecatFile);
        committed = ParseAndUpload(p.bmecatFile);
    }
    // The protocol is complete before the user is offered to open it.
    int32_t errors = committed ? g_uploadLog.ErrorCount() - g_errorsBeforeParse : 0;
    g_committedErrors = errors;
    if (errors > 0)
        g_uploadLog.LogId(logAlways, 1031, errors);
    g_uploadLog.LogId(logAlways, 191);
    if (errors > 0)
        closingBoxWithErrors(p, errors);
    else
        closingBox(p, committed, uploadEnd);
    return committed;
}

bool RunValidation(const RunParameters& p)
{
    auto start = std::chrono::steady_clock::now();
    g_uploadLog.ResetCounts();
    g_uploadLog.Open(p.protocolFile, p.append, p.logOption);
    if (protocolUnwritable(p))
        return false;
    g_uploadLog.LogId(logAlways, 181);
    g_uploadLog.LogId(logAlways, 182, p.bmecatFile.c_str());

    CUploadDBSession session;
    if (FAILED(session.Initialize()) || (g_columnWidths = session.GetColumnWidths()).empty()) {
        g_uploadLog.LogId(logError, 198);
        g_uploadLog.LogId(logAlways, 191);
        // The protocol says why; only a run without one would otherwise end unexplained.
        if (p.protocolFile.empty())
            showMessage(BoxKind::Error, 198, 185);
        return false;
    }
    bool ran;
    {
        ProgressScope progress(ProgressMode::Validation, p.bmecatFile);
        g_bValidateMode = true;
        if (!p.schemaFile.empty() && !FileExists(p.schemaFile)) {
            g_uploadLog.LogId(logError, 183, p.schemaFile.c_str());
            showMessage(BoxKind::Error, 184, 185);
            return false;
        }
        ran = ValidateXmlFile(p.bmecatFile, p.schemaFile);
        if (ran)
            g_bValidateMode = false;
        else
            g_uploadLog.LogId(logError, 186);
    }
    g_uploadLog.LogId(logAlways, 199, secondsSince(start));
    g_uploadLog.LogId(logAlways, 191);
    // Any error line fails the check, as the same error would fail the load (a text
    // longer than its column too, though it is no schema error).
    bool passed = ran && !g_bValidationError && g_uploadLog.ErrorCount() == 0;
    closingBox(p, passed, {201, 1053, 225, ran ? 231 : 186});
    return passed;
}

int RunChosen(const RunParameters& p)
{
    RegisterSectionHandlers();
    if (p.validateOnly == 1 && p.validateMarker == 1)
        return RunValidation(p) ? ExitSuccess : ExitFailed;
    if (p.validateOnly == 0 && p.validateMarker == 0) {
        if (!RunUpload(p))
            return ExitFailed;
        return g_committedErrors > 0 ? ExitCommittedWithErrors : ExitSuccess;
    }
    return ExitFailed;
}

int RunProgram(const std::vector<std::string>& arguments)
{
    UseUserLanguage();
    RunParameters p = ParseCommandLine(arguments);
    if (arguments.empty()) {
        CurrentRunUi().Message(BoxKind::Information, UsageText(), LoadMessage(178));
        return ExitUsage;
    }
    // A command line that cannot run says what is wrong with it, then the usage.
    std::string problem;
    if (p.commandLineError != 0)
        problem = FormatMessage(LoadMessage(p.commandLineError).c_str(), p.commandLineErrorArgument.c_str());
    else if (p.bmecatFile.empty())
        problem = LoadMessage(1038);
    else if (std::string reason = FileProblem(p.bmecatFile); !reason.empty())
        problem = FormatMessage(LoadMessage(1033).c_str(), p.bmecatFile.c_str(), reason.c_str());
    if (!problem.empty()) {
        CurrentRunUi().Message(BoxKind::Error, problem + "\n" + UsageText(), LoadMessage(178));
        return ExitUsage;
    }
    return RunChosen(p);
}

}  // namespace feldrix
