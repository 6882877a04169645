// Registers the creatable ADO classes under their ProgIDs and class identifiers.
#include "platform/ado/Command.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Parameter.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/ClassRegistry.h"

namespace platform::ado {

namespace {
ClassRegistration connectionClass({"ADODB.Connection", "{00000514-0000-0010-8000-00AA006D2EA4}",
                                   TransactionAttribute::None, ThreadingModel::Both,
                                   [] { return ObjectPtr(Connection::create()); }});
ClassRegistration recordsetClass({"ADODB.Recordset", "{00000535-0000-0010-8000-00AA006D2EA4}",
                                  TransactionAttribute::None, ThreadingModel::Both,
                                  [] { return ObjectPtr(Recordset::create()); }});
ClassRegistration commandClass({"ADODB.Command", "{00000507-0000-0010-8000-00AA006D2EA4}", TransactionAttribute::None,
                                ThreadingModel::Both, [] { return ObjectPtr(Command::create()); }});
ClassRegistration parameterClass({"ADODB.Parameter", "{0000050B-0000-0010-8000-00AA006D2EA4}",
                                  TransactionAttribute::None, ThreadingModel::Both,
                                  [] { return ObjectPtr(std::make_shared<Parameter>()); }});
}  // namespace

}  // namespace platform::ado
