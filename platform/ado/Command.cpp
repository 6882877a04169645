// Commands with bound "?" parameters.
#include "platform/ado/Command.h"

#include "platform/ado/Connection.h"
#include "platform/ado/Raise.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/SafeArray.h"

namespace platform::ado {

namespace {
const char* commandSource = "ADODB.Command";
}

std::shared_ptr<Command> Command::create() { return std::make_shared<Command>(); }

Command::Command() : m_parameters(std::make_shared<Parameters>()) {}

void Command::setActiveConnection(const Variant& connection)
{
    if (connection.isString()) {
        auto c = Connection::create();
        c->Open(connection.asString());
        m_connection = c;
    } else if (connection.isObject()) {
        auto c = connection.as<Connection>();
        if (!c && connection.asObject())
            raise(hr::InvalidArgument, commandSource, "ActiveConnection must be a Connection, a connection string or Nothing.");
        m_connection = c;
    } else {
        m_connection.reset();
    }
}

void Command::setCommandTimeout(int32_t seconds)
{
    if (seconds < 0)
        raise(hr::InvalidArgument, commandSource, "CommandTimeout cannot be negative.");
    m_timeout = seconds;
}

std::shared_ptr<Parameter> Command::CreateParameter(const std::string& name, DataTypeEnum type,
                                                    ParameterDirectionEnum direction, int32_t size,
                                                    const Variant& value) const
{
    if (direction != adParamInput && direction != adParamUnknown)
        raise(hr::FeatureNotAvailable, commandSource, "Only input parameters are supported: parameter '" + name + "'.");
    return std::make_shared<Parameter>(name, type, direction, size, value.isMissing() ? Variant() : value);
}

std::string Command::statementText() const
{
    if (m_type == adCmdTable || m_type == adCmdTableDirect)
        return "SELECT * FROM " + m_text;
    return m_text;
}

void Command::bind(ProviderStatement& statement, const Variant& values) const
{
    const auto& params = m_parameters->items();
    const std::vector<Variant>* overrides = values.isArray() ? &values.asArray().items() : nullptr;
    size_t given = overrides ? std::max(overrides->size(), params.size()) : params.size();
    size_t wanted = static_cast<size_t>(statement.parameterCount());
    if (given < wanted)
        raise(hr::NoValueForParameters, commandSource,
              "No value given for one or more required parameters: the statement has " + std::to_string(wanted) +
                  " placeholders, the command " + std::to_string(given) + " parameters.");
    if (given > wanted)
        raise(hr::ErrorsInCommand, commandSource,
              "The command has " + std::to_string(given) + " parameters for " + std::to_string(wanted) +
                  " placeholders in its text.");
    for (size_t i = 0; i < wanted; ++i) {
        const Variant* override = overrides && i < overrides->size() ? &(*overrides)[i] : nullptr;
        if (i < params.size()) {
            statement.bind(static_cast<int>(i) + 1, params[i]->bindValue(override ? *override : Variant::missing()));
        } else {
            Parameter untyped("", adVariant, adParamInput, 0, *override);
            statement.bind(static_cast<int>(i) + 1, untyped.bindValue(Variant::missing()));
        }
    }
}

std::shared_ptr<Recordset> Command::Execute(int32_t* recordsAffected, const Variant& values, int32_t options)
{
    if (!m_connection || m_connection->State() != adStateOpen)
        raise(hr::InvalidConnection, commandSource,
              "The connection cannot be used to perform this operation. It is either closed or invalid in this context.");
    if (m_text.empty())
        raise(static_cast<int32_t>(0x80040E0C), commandSource, "Command text was not set for the command object.");
    std::unique_ptr<ProviderStatement> st;
    try {
        auto& provider = m_connection->provider();
        provider.setCommandTimeout(m_timeout);
        st = m_connection->prepare(statementText(), false);
        bind(*st, values);
    } catch (const platform::Error& e) {
        m_connection->record(e);
        if (!m_connection->enlisted())
            m_connection->provider().setCommandTimeout(m_connection->CommandTimeout());
        throw;
    }
    auto rs = Recordset::create();
    rs->setCursorLocation(m_connection->CursorLocation());
    rs->setSource(m_text);
    int64_t affected = 0;
    try {
        rs->openStatement(m_connection, std::move(st), &affected);
    } catch (...) {
        m_connection->provider().setCommandTimeout(m_connection->CommandTimeout());
        throw;
    }
    m_connection->provider().setCommandTimeout(m_connection->CommandTimeout());
    if (recordsAffected)
        *recordsAffected = static_cast<int32_t>(affected);
    if (options != -1 && (options & adExecuteNoRecords))
        return nullptr;
    return rs;
}

const DispatchTable& Command::dispatchTable() const
{
    using E = DispatchTable::Entry<Command>;
    using K = InvokeKind;
    auto last = [](Args& a) -> const Variant& { return a.required(a.count() - 1); };
    auto none = [](auto&& f) {
        return [f](Command& c, Args& a) {
            f(c, a);
            return Variant();
        };
    };
    static const DispatchTable table = DispatchTable::of<Command>({
        E{"ActiveConnection", K::PropertyGet, 0,
          [](Command& c, Args&) { return c.ActiveConnection() ? Variant(c.ActiveConnection()) : Variant::nothing(); }},
        E{"ActiveConnection", K::PropertyPut, 1,
          none([last](Command& c, Args& a) { c.setActiveConnection(last(a)); })},
        E{"ActiveConnection", K::PropertyPutRef, 1,
          none([last](Command& c, Args& a) { c.setActiveConnection(last(a)); })},
        E{"CommandText", K::PropertyGet, 0, [](Command& c, Args&) { return Variant(c.CommandText()); }},
        E{"CommandText", K::PropertyPut, 1, none([last](Command& c, Args& a) { c.setCommandText(CStr(last(a))); })},
        E{"CommandTimeout", K::PropertyGet, 0, [](Command& c, Args&) { return Variant(c.CommandTimeout()); }},
        E{"CommandTimeout", K::PropertyPut, 1,
          none([last](Command& c, Args& a) { c.setCommandTimeout(CLng(last(a))); })},
        E{"Prepared", K::PropertyGet, 0, [](Command& c, Args&) { return Variant(c.Prepared()); }},
        E{"Prepared", K::PropertyPut, 1, none([last](Command& c, Args& a) { c.setPrepared(CBool(last(a))); })},
        E{"Execute", K::Method, 3,
          [](Command& c, Args& a) {
              int32_t affected = 0;
              auto rs = c.Execute(&affected, a[1], a.isMissing(2) ? -1 : CLng(a[2]));
              if (a.count() > 0 && !a.isMissing(0))
                  a.ref(0) = Variant(affected);
              return rs ? Variant(rs) : Variant::nothing();
          }},
        E{"CreateParameter", K::Method, 5,
          [](Command& c, Args& a) {
              return Variant(c.CreateParameter(
                  a.isMissing(0) ? std::string() : CStr(a[0]),
                  a.isMissing(1) ? adEmpty : static_cast<DataTypeEnum>(CLng(a[1])),
                  a.isMissing(2) ? adParamInput : static_cast<ParameterDirectionEnum>(CLng(a[2])),
                  a.isMissing(3) ? 0 : CLng(a[3]), a[4]));
          }},
        E{"Parameters", K::PropertyGet, 0, [](Command& c, Args&) { return Variant(c.GetParameters()); }, 0},
        E{"CommandType", K::PropertyGet, 0, [](Command& c, Args&) { return Variant(int32_t(c.CommandType())); }},
        E{"CommandType", K::PropertyPut, 1, none([last](Command& c, Args& a) {
              c.setCommandType(static_cast<CommandTypeEnum>(CLng(last(a))));
          })},
    });
    return table;
}

}  // namespace platform::ado
