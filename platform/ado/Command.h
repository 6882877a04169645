// Command: a statement with "?" placeholders, run on a connection with its Parameters
// bound in order. Execute returns the rows as a forward-only recordset (a closed one for
// a statement without rows) and reports the rows changed.
#pragma once

#include <memory>
#include <string>

#include "platform/ado/AdoEnums.h"
#include "platform/ado/Parameters.h"
#include "platform/ado/Provider.h"
#include "platform/automation/Object.h"

namespace platform::ado {

class Connection;
class Recordset;

class Command : public Object {
public:
    static std::shared_ptr<Command> create();
    Command();
    std::string className() const override { return "Command"; }
    const DispatchTable& dispatchTable() const override;

    std::shared_ptr<Connection> ActiveConnection() const { return m_connection; }
    // A Connection, Nothing, or a connection string (opens a connection of its own).
    void setActiveConnection(const Variant& connection);
    void setActiveConnection(std::shared_ptr<Connection> connection) { m_connection = std::move(connection); }
    const std::string& CommandText() const { return m_text; }
    void setCommandText(std::string text) { m_text = std::move(text); }
    CommandTypeEnum CommandType() const { return m_type; }
    void setCommandType(CommandTypeEnum type) { m_type = type; }
    int32_t CommandTimeout() const { return m_timeout; }
    void setCommandTimeout(int32_t seconds);
    bool Prepared() const { return m_prepared; }
    void setPrepared(bool v) { m_prepared = v; }
    const std::shared_ptr<Parameters>& GetParameters() const { return m_parameters; }  // Parameters

    std::shared_ptr<Parameter> CreateParameter(const std::string& name = {}, DataTypeEnum type = adEmpty,
                                               ParameterDirectionEnum direction = adParamInput, int32_t size = 0,
                                               const Variant& value = Variant::missing()) const;
    // values: an array that replaces the parameters' values for this run.
    std::shared_ptr<Recordset> Execute(int32_t* recordsAffected = nullptr, const Variant& values = Variant::missing(),
                                       int32_t options = -1);

    // The statement text as the provider receives it, and the binding of the parameters.
    std::string statementText() const;
    void bind(ProviderStatement& statement, const Variant& values = Variant::missing()) const;

private:
    std::shared_ptr<Connection> m_connection;
    std::string m_text;
    CommandTypeEnum m_type = adCmdUnknown;
    int32_t m_timeout = 30;
    bool m_prepared = false;
    std::shared_ptr<Parameters> m_parameters;
};

}  // namespace platform::ado
