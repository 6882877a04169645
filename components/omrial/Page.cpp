// Page: the request's ASP objects, the shared connection, the recordset numbering, URLs
// and translated messages.
#include "components/omrial/Page.h"

#include "components/omrial/DGrid.h"
#include "components/omrial/DRecordset.h"
#include "components/omrial/Table.h"
#include "components/omrial/TableStyles.h"
#include "components/omrial/Utillities.h"
#include "components/support/General.h"
#include "platform/ado/AdoEnums.h"
#include "platform/ado/Connection.h"
#include "platform/asp/Request.h"
#include "platform/asp/Response.h"
#include "platform/asp/Server.h"
#include "platform/asp/Session.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"
#include "platform/context/Intrinsics.h"

namespace omrial {

using platform::Variant;
namespace err = platform::err;

namespace {

// Error source for most errors raised in this file.
constexpr const char* kPageSource = "Omrial.Page";

// An intrinsic object the request lacks stays unset and fails where it is used; an object
// of another kind is a type mismatch, as assigning it to the ASP interface would be.
template <class T>
std::shared_ptr<T> intrinsic(const Variant& item)
{
    // Empty or a null object yields an unset pointer, so a Page can still be built for a request
    // that lacks, say, a session; need raises only when that object is used.
    if (item.isEmpty() || (item.isObject() && !item.asObject()))
        return nullptr;
    auto object = item.as<T>();
    if (!object)
        platform::raiseStandard(err::TypeMismatch, kPageSource);
    return object;
}

template <class T>
T& need(const std::shared_ptr<T>& object)
{
    // Raises object-variable-not-set when the intrinsic was never supplied.
    if (!object)
        platform::raiseStandard(err::ObjectVariableNotSet, kPageSource);
    return *object;
}

std::string sessionText(const platform::asp::Session& session, const char* name)
{
    Variant v = session.Value(name);
    // A session value that was never set reads as empty text.
    return v.isEmpty() ? std::string() : platform::CStr(v);
}

}  // namespace

// Binds to the constructing thread's request at once; building a Page where no ASP request is
// current raises.
Page::Page()
{
    m_pageJump = false;
    m_maxPages = 0;
    Activate();
}

Page::~Page() { Deactivate(); }

// Each intrinsic is taken from the thread's current request. A later call rebinds all five and
// clears the end-user style flag again.
void Page::Activate()
{
    const platform::context::Intrinsics* in = platform::context::currentIntrinsics();
    if (!in)
        throw platform::Error(err::ObjectVariableNotSet, kPageSource,
                              platform::standardErrorText(err::ObjectVariableNotSet) + ": no ASP request on this thread");
    m_server = intrinsic<platform::asp::Server>(in->server);
    m_session = intrinsic<platform::asp::Session>(in->session);
    m_application = intrinsic<platform::asp::Application>(in->application);
    m_response = intrinsic<platform::asp::Response>(in->response);
    m_request = intrinsic<platform::asp::Request>(in->request);
    ClearEndUserStyleFlag();
}

platform::asp::Server& Page::server() const { return need(m_server); }
platform::asp::Request& Page::request() const { return need(m_request); }
platform::asp::Response& Page::response() const { return need(m_response); }

void Page::OpenDatabaseConnection(const std::string& iConnectionName)
{
    // Asking again for the current connection does nothing. A different name opens a new
    // connection from the Application value <name>_ConnectionString, for example
    // Shop_ConnectionString for Shop.
    if (iConnectionName == m_connectionName)
        return;
    Variant text = need(m_application).Value(iConnectionName + "_ConnectionString");
    auto cn = platform::ado::Connection::create();
    cn->setConnectionTimeout(15);
    cn->setCommandTimeout(30);
    cn->setCursorLocation(platform::ado::adUseServer);
    cn->setIsolationLevel(platform::ado::adXactReadCommitted);
    // An unset Application value gives an empty connection string. If Open or Execute raises, the
    // name is never recorded, so the old connection and name stay.
    cn->Open(text.isEmpty() ? std::string() : platform::CStr(text), "", "", -1);
    // The isolation level is also set by a statement, on the session this connection opened.
    cn->Execute("set TRANSACTION ISOLATION LEVEL READ COMMITTED", nullptr, -1);
    // Released, not closed: recordsets made from the old connection keep using it.
    m_connection = std::move(cn);
    m_connectionName = iConnectionName;
}

void Page::SetEndUserStyle() { SetEndUserStyleFlag(); }

platform::ObjectPtr Page::DRecordset()
{
    // A connection must exist, so OpenDatabaseConnection has to be called before any DRecordset.
    if (!m_connection)
        support::Err_RaiseRecord(support::ErrorRecord{
            -1, kPageSource, "Parameter error: Page.OpenDatabaseConnection() should be called before creating a DRecordset", "", 0});
    // The counter is checked before it is raised, so it never passes INT16_MAX. Each recordset of
    // this page gets a distinct number, along with the page and the connection.
    if (m_recordsets == INT16_MAX)
        platform::raiseStandard(err::Overflow, kPageSource);
    ++m_recordsets;
    platform::ObjectPtr rs = support::Gen_GetComponent(omrial::DRecordset::ProgID);
    Variant args[] = {Variant(shared_from_this()), Variant(m_recordsets), Variant(m_connection)};
    rs->invoke("Initialize", args);
    return rs;
}

platform::ObjectPtr Page::Table()
{
    platform::ObjectPtr object = support::Gen_GetComponent(omrial::Table::ProgID);
    // The component made from the ProgID must be an omrial::Table; anything else is a type
    // mismatch rather than a null result.
    auto table = std::dynamic_pointer_cast<omrial::Table>(object);
    if (!table)
        platform::raiseStandard(err::TypeMismatch, kPageSource);
    table->Init(shared_from_this());
    return table;
}

platform::ObjectPtr Page::DGrid(const Variant& iRecordset, const std::string& iTitle, bool iFormBased, const Variant& iTable)
{
    // A missing table argument passes no table to the grid, and the page goes to the grid as a
    // Page.
    auto table = iTable.isMissing() ? nullptr : std::dynamic_pointer_cast<omrial::Table>(CastToTable(iTable));
    platform::ObjectPtr object = support::Gen_GetComponent(omrial::DGrid::ProgID);
    auto grid = std::dynamic_pointer_cast<omrial::DGrid>(object);
    if (!grid)
        platform::raiseStandard(err::TypeMismatch, kPageSource);
    grid->Init(std::static_pointer_cast<Page>(shared_from_this()), iRecordset, iTitle, iFormBased, std::move(table));
    return grid;
}

void Page::Add(const Variant& iPageComponent)
{
    // Only Table and DGrid components render. Any other value writes an error heading with its
    // type name into the response instead of raising.
    if (auto table = std::dynamic_pointer_cast<omrial::Table>(CastToTable(iPageComponent)))
        response().Write(table->GetHTML());
    else if (auto grid = std::dynamic_pointer_cast<omrial::DGrid>(CastToDGrid(iPageComponent)))
        response().Write(grid->GetHTML());
    else
        response().Write("<h1>Parameter error: invalid component added to Page object. " +
                         platform::TypeName(iPageComponent) + "</h1>");
}

std::string Page::URLEncode(const std::string& iValue) { return server().URLEncode(iValue); }

// "/" and the first segment of the request's path, e.g. /shop/ for /shop/buyer/list.asp.
// The path comes from the server variable, never from a query or form argument of the
// same name. A page at the web root, or a path whose first segment is empty, gets "/":
// anything else would make links that name no page or another host ("//x").
const std::string& Page::applicationPath()
{
    // Computed on first use and cached; the cache is never empty afterwards, because even the
    // fallback is "/". Example: /shop/buyer/list.asp gives /shop/; /list.asp has no second slash
    // and gives /; //x has an empty segment and gives /.
    if (m_applicationPath.empty()) {
        std::string url = request().ServerVariables().text("URL");
        std::string segment;
        if (!url.empty() && url.front() == '/') {
            size_t end = url.find('/', 1);
            if (end != std::string::npos)
                segment = url.substr(1, end - 1);
        }
        m_applicationPath = segment.empty() ? "/" : "/" + segment + "/";
    }
    return m_applicationPath;
}

std::string Page::URL(const std::string& iFileName) { return applicationPath() + iFileName; }

std::string Page::URL(const std::string& iFileName, const std::string (&iParVal)[12])
{
    std::string url = applicationPath() + iFileName;
    int n = 0;
    // iParVal holds six name-value pairs, and n is the last pair whose name is set. Every pair up
    // to n is written, even one with an empty name. Example: names a and c in pairs 1 and 3, with
    // values 1 and 3, give ?a=1&=&c=3.
    for (int k = 6; k >= 1 && n == 0; --k)
        if (!iParVal[2 * (k - 1)].empty())
            n = k;
    for (int k = 1; k <= n; ++k)
        url += (k == 1 ? "?" : "&") + URLEncode(iParVal[2 * (k - 1)]) + "=" + URLEncode(iParVal[2 * (k - 1) + 1]);
    return url;
}

void Page::loadMessageCatalogue()
{
    try {
        // Any failure here is re-raised with its description prefixed, including an Application
        // object never supplied or a value that is not an object.
        Variant catalogue = need(m_application).Value("I18NMessageManager");
        if (!catalogue.isObject() || !catalogue.asObject())
            platform::raiseStandard(err::ObjectRequired, "Omrial");
        m_messages = catalogue.asObject();
    } catch (...) {
        support::ErrorRecord e = GetErrorRecord();
        e.Description = "Omrial.Page: Unable to get the Commerce.MessageManager object from Application( "
                        "\"I18NMessageManager\"). " +
                        e.Description;
        support::Err_RaiseRecord(e);
    }
}

std::string Page::I18N(const std::string& iKey)
{
    // While no catalogue is held, this loads it and then the user's language through a
    // QxMembership.User bound with the session's credentials. m_language is kept for later calls.
    if (!m_messages) {
        loadMessageCatalogue();
        // The catalogue stays even when the bind fails: later calls ask with no language.
        platform::ObjectPtr user = support::Gen_GetComponent("QxMembership.User");
        const auto& session = need(m_session);
        // The password goes to the bind and nowhere else: not kept, logged or quoted.
        user->call("BindAs", sessionText(session, "REMOTE_USER"), sessionText(session, "REMOTE_ACCOUNT"),
                   sessionText(session, "REMOTE_PASSWORD"));
        m_language = platform::CStr(user->get("LanguageID"));
    }
    try {
        Variant args[] = {Variant(iKey), Variant(m_language)};
        return platform::CStr(m_messages->invoke("getMessage", args));
    } catch (...) {
        support::ErrorRecord e = GetErrorRecord();
        // E_FAIL from getMessage is taken as an unknown key, and the key and language come back
        // instead, for example Save-EN for key Save and language EN. Other errors re-raise with
        // the key and language named.
        if (e.Number == err::E_FAIL)
            return iKey + "-" + m_language;
        e.Description = "Omrial.Page: Unable to get message '" + iKey + "' for locale '" + m_language +
                        "' from Commerce.MessageManager. " + e.Description;
        support::Err_RaiseRecord(e);
    }
}

void Page::ShowPageJump(int16_t lMaxallowedpages)
{
    // The limit is capped at 15. A value below 1 turns the jump off but keeps the last limit,
    // which GetPageJump still reports. Example: 20 gives 15; 0 turns the jump off.
    int16_t pages = lMaxallowedpages > 15 ? int16_t(15) : lMaxallowedpages;
    if (pages >= 1) {
        m_pageJump = true;
        m_maxPages = pages;
    } else {
        m_pageJump = false;
    }
}

void Page::GetPageJump(int16_t& o_lMaxallowedpages, bool& o_bPageRequired) const
{
    o_lMaxallowedpages = m_maxPages;
    o_bPageRequired = m_pageJump;
}

const platform::DispatchTable& Page::dispatchTable() const
{
    using E = platform::DispatchTable::Entry<Page>;
    using platform::Args;
    using platform::CStr;
    const auto M = platform::InvokeKind::Method;
    // Built once and shared by every Page. Each entry gives a method's name, its kind and its
    // argument count.
    static const platform::DispatchTable table = platform::DispatchTable::of<Page>({
        E{"OpenDatabaseConnection", M, 1, [](Page& p, Args& a) { p.OpenDatabaseConnection(CStr(a.required(0))); return Variant(); }},
        E{"SetEndUserStyle", M, 0, [](Page& p, Args&) { p.SetEndUserStyle(); return Variant(); }},
        E{"DRecordset", M, 0, [](Page& p, Args&) { return Variant(p.DRecordset()); }},
        E{"Table", M, 0, [](Page& p, Args&) { return Variant(p.Table()); }},
        E{"DGrid", M, 4,
          [](Page& p, Args& a) {
              // Argument 2 defaults to false when missing. Argument 3 is passed as it came, so a
              // missing table stays missing for DGrid.
              bool formBased = a.isMissing(2) ? false : platform::CBool(a[2]);
              return Variant(p.DGrid(a.required(0), CStr(a.required(1)), formBased, a[3]));
          }},
        E{"Add", M, 1, [](Page& p, Args& a) { p.Add(a.required(0)); return Variant(); }},
        E{"URLEncode", M, 1, [](Page& p, Args& a) { return Variant(p.URLEncode(CStr(a.required(0)))); }},
        E{"URL", M, 13,
          [](Page& p, Args& a) {
              // Argument 0 is the file name. Arguments 1 to 12 fill the six pairs in order, and
              // missing ones stay empty, which URL treats as unset names.
              std::string parVal[12];
              for (size_t i = 0; i < 12; ++i)
                  if (!a.isMissing(i + 1))
                      parVal[i] = CStr(a[i + 1]);
              return Variant(p.URL(CStr(a.required(0)), parVal));
          }},
        E{"I18N", M, 1, [](Page& p, Args& a) { return Variant(p.I18N(CStr(a.required(0)))); }},
        E{"SetDGridViaPost", M, 0, [](Page& p, Args&) { p.SetDGridViaPost(); return Variant(); }},
        E{"GetDGridViaPost", M, 0, [](Page& p, Args&) { return Variant(p.GetDGridViaPost()); }},
        E{"ShowPageJump", M, 1, [](Page& p, Args& a) { p.ShowPageJump(platform::CInt(a.required(0))); return Variant(); }},
        E{"GetPageJump", M, 2,
          [](Page& p, Args& a) {
              int16_t pages = 0;
              bool wanted = false;
              p.GetPageJump(pages, wanted);
              // Both results go back through the by-reference arguments; the method itself returns
              // a default Variant.
              a.ref(0) = Variant(pages);
              a.ref(1) = Variant(wanted);
              return Variant();
          }},
    });
    return table;
}

}  // namespace omrial
