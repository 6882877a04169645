// The enumerations of the ADO object model with ADO's own values, and the error numbers
// the layer raises. Callers pass these numbers through late binding, so the values are
// part of the interface and never change.
#pragma once

#include <cstdint>

namespace platform::ado {

enum CursorTypeEnum : int32_t {
    adOpenUnspecified = -1,
    adOpenForwardOnly = 0,
    adOpenKeyset = 1,
    adOpenDynamic = 2,
    adOpenStatic = 3,
};

enum LockTypeEnum : int32_t {
    adLockUnspecified = -1,
    adLockReadOnly = 1,
    adLockPessimistic = 2,
    adLockOptimistic = 3,
    adLockBatchOptimistic = 4,
};

enum CursorLocationEnum : int32_t {
    adUseNone = 1,
    adUseServer = 2,
    adUseClient = 3,
};

enum CommandTypeEnum : int32_t {
    adCmdUnspecified = -1,
    adCmdText = 1,
    adCmdTable = 2,
    adCmdStoredProc = 4,
    adCmdUnknown = 8,
    adCmdFile = 256,
    adCmdTableDirect = 512,
};

enum ExecuteOptionEnum : int32_t {
    adAsyncExecute = 0x10,
    adAsyncFetch = 0x20,
    adExecuteNoRecords = 0x80,
};

enum ObjectStateEnum : int32_t {
    adStateClosed = 0,
    adStateOpen = 1,
    adStateConnecting = 2,
    adStateExecuting = 4,
    adStateFetching = 8,
};

enum EditModeEnum : int32_t {
    adEditNone = 0,
    adEditInProgress = 1,
    adEditAdd = 2,
    adEditDelete = 4,
};

enum AffectEnum : int32_t {
    adAffectCurrent = 1,
    adAffectGroup = 2,
    adAffectAll = 3,
    adAffectAllChapters = 4,
};

enum BookmarkEnum : int32_t {
    adBookmarkCurrent = 0,
    adBookmarkFirst = 1,
    adBookmarkLast = 2,
};

enum GetRowsOptionEnum : int32_t {
    adGetRowsRest = -1,
};

enum PositionEnum : int32_t {
    adPosUnknown = -1,
    adPosBOF = -2,
    adPosEOF = -3,
};

enum FilterGroupEnum : int32_t {
    adFilterNone = 0,
    adFilterPendingRecords = 1,
    adFilterAffectedRecords = 2,
    adFilterFetchedRecords = 3,
    adFilterConflictingRecords = 5,
};

enum SearchDirectionEnum : int32_t {
    adSearchForward = 1,
    adSearchBackward = -1,
};

enum IsolationLevelEnum : int32_t {
    adXactUnspecified = -1,
    adXactChaos = 16,
    adXactReadUncommitted = 256,
    adXactBrowse = 256,
    adXactCursorStability = 4096,
    adXactReadCommitted = 4096,
    adXactRepeatableRead = 65536,
    adXactSerializable = 1048576,
    adXactIsolated = 1048576,
};

enum ParameterDirectionEnum : int32_t {
    adParamUnknown = 0,
    adParamInput = 1,
    adParamOutput = 2,
    adParamInputOutput = 3,
    adParamReturnValue = 4,
};

enum FieldAttributeEnum : int32_t {
    adFldMayDefer = 0x2,
    adFldUpdatable = 0x4,
    adFldUnknownUpdatable = 0x8,
    adFldFixed = 0x10,
    adFldIsNullable = 0x20,
    adFldMayBeNull = 0x40,
    adFldLong = 0x80,
    adFldRowID = 0x100,
    adFldRowVersion = 0x200,
    adFldKeyColumn = 0x8000,
};

enum RecordStatusEnum : int32_t {
    adRecOK = 0,
    adRecNew = 0x1,
    adRecModified = 0x2,
    adRecDeleted = 0x4,
    adRecUnmodified = 0x8,
};

enum DataTypeEnum : int32_t {
    adEmpty = 0,
    adSmallInt = 2,
    adInteger = 3,
    adSingle = 4,
    adDouble = 5,
    adCurrency = 6,
    adDate = 7,
    adBSTR = 8,
    adIDispatch = 9,
    adError = 10,
    adBoolean = 11,
    adVariant = 12,
    adIUnknown = 13,
    adDecimal = 14,
    adTinyInt = 16,
    adUnsignedTinyInt = 17,
    adUnsignedSmallInt = 18,
    adUnsignedInt = 19,
    adBigInt = 20,
    adUnsignedBigInt = 21,
    adGUID = 72,
    adBinary = 128,
    adChar = 129,
    adWChar = 130,
    adNumeric = 131,
    adDBDate = 133,
    adDBTime = 134,
    adDBTimeStamp = 135,
    adVarNumeric = 139,
    adVarChar = 200,
    adLongVarChar = 201,
    adVarWChar = 202,
    adLongVarWChar = 203,
    adVarBinary = 204,
    adLongVarBinary = 205,
};

// HRESULTs: the ADO run-time errors (0x800A0000 + the ADO error code) and the OLE DB
// errors a provider reports.
namespace hr {
constexpr int32_t code(uint32_t value) { return static_cast<int32_t>(value); }
constexpr int32_t InvalidArgument = code(0x800A0BB9);       // 3001
constexpr int32_t NoCurrentRecord = code(0x800A0BCD);       // 3021 (BOF or EOF)
constexpr int32_t FeatureNotAvailable = code(0x800A0CB3);   // 3251
constexpr int32_t ItemNotFound = code(0x800A0CC1);          // 3265
constexpr int32_t IllegalOperation = code(0x800A0C93);      // 3219
constexpr int32_t DataConversion = code(0x800A0D5D);        // 3421
constexpr int32_t ObjectClosed = code(0x800A0E78);          // 3704
constexpr int32_t ObjectOpen = code(0x800A0E79);            // 3705
constexpr int32_t ProviderNotFound = code(0x800A0E7A);      // 3706
constexpr int32_t InvalidConnection = code(0x800A0E7D);     // 3709
constexpr int32_t E_FAIL = code(0x80004005);
constexpr int32_t TypeMismatch = code(0x80020005);          // DISP_E_TYPEMISMATCH
constexpr int32_t ErrorsInCommand = code(0x80040E14);       // statement refused
constexpr int32_t NoValueForParameters = code(0x80040E10);
constexpr int32_t MultipleStepErrors = code(0x80040E21);
constexpr int32_t DeletedRow = code(0x80040E23);
constexpr int32_t IntegrityViolation = code(0x80040E2F);    // constraint or duplicate key
constexpr int32_t Timeout = code(0x80040E31);
constexpr int32_t RowConflict = code(0x80040E38);           // changed since it was read
constexpr int32_t DataOverflow = code(0x80040E57);          // value too long for its column
constexpr int32_t PermissionDenied = code(0x80040E09);      // read-only database
constexpr int32_t InvalidTransaction = code(0x8004D00E);
}  // namespace hr

}  // namespace platform::ado
