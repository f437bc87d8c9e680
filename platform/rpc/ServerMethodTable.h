#pragma once

// The server interface as one table: every method of the application server's
// class with its number, name, result type and parameters in ordinal order.
// X(number, Name, ResultType, parameters...) where each parameter is
// IN(Type, Name) or IO(Type, Name) (in-out). Types: S text, I32 and I64
// integers (both carried as 64-bit integers on the wire), B Boolean, Stream
// bytes, Callback a client callback, Dataset a dataset, Object a JSON value,
// None no result. A result sits at the ordinal after the last parameter.
//
// NTTDelete takes a 64-bit id: the row id it deletes (TNTTRow.NTTID) is
// 64-bit, and a 32-bit parameter would cut large ids.
//
// The client proxy (TZTServerMethodsClient), the runtime signature table and
// the server's dispatcher are all generated from this one list.

// clang-format off
#define HARKEL_ZT_SERVER_METHODS(X, IN, IO) \
    X(1, DSServerModuleCreate, None, IN(Object, Sender)) \
    X(2, DSServerModuleDestroy, None, IN(Object, Sender)) \
    X(3, quRepBeforeOpen, None, IN(Dataset, DataSet)) \
    X(4, quRepFilterBeforeOpen, None, IN(Dataset, DataSet)) \
    X(5, CheckDocConsistency, S, IN(S, FormType), IN(I64, SerialID), IN(S, jsonDocFields), IN(B, TempSave), IO(S, ErrorMessage), IO(S, WarningMessage), IO(S, InfoMessage)) \
    X(6, DeleteDoc, B, IN(I64, SerialID), IN(S, FormType), IO(S, ErrorMessage)) \
    X(7, GetClientSettingsStrFields, B, IO(S, jsonClientSettings), IO(S, ErrorMessage)) \
    X(8, GetCodePartitions, B, IN(I32, CodeTypeID), IO(S, CodeTypeTitle), IO(S, FirstIndexes), IO(S, Lens), IO(S, ErrorMessage)) \
    X(9, GetCoding, B, IN(I32, CodeTypeID), IO(S, jsonCodingList), IN(S, OrderBy), IN(B, Authorized), IN(S, Mask), IO(S, ErrorMessage), IN(S, TitleMask), IN(I32, RelKeyCodeTypeID), IN(S, RelKeyNum), IN(S, RelationID), IN(S, OnlyLevels), IN(B, OnlyActive)) \
    X(10, GetDoc, I64, IN(I64, SerialID), IN(S, FormType), IN(S, DocCategory), IN(S, NavAction), IO(S, jsonDocData), IO(I64, ZTDocID), IO(S, ErrorMessage), IN(B, LockDoc)) \
    X(11, GetDocAttach, Stream, IN(I64, SerialID), IN(S, FormType), IO(S, Extension), IO(S, ErrorMessage)) \
    X(12, GetDocList, None, IN(S, FormType), IN(S, DocCategory), IN(S, jsonFilter), IO(S, jsonDocList), IO(S, ErrorMessage)) \
    X(13, GetEdgyDocID, I64, IN(S, FormType), IN(S, DocCategory), IN(S, NavAction), IO(S, ErrorMessage)) \
    X(14, GetOrganizationLogo, Stream) \
    X(15, GetScripts, B, IN(S, FormType), IO(S, FormTitle), IO(S, jsonConsistency), IO(S, jsonJournal), IO(S, ErrorMessage)) \
    X(16, IsDocLock, B, IN(S, DocType), IN(I64, SerialID)) \
    X(17, LockDoc, B, IN(S, DocType), IN(I64, SerialID)) \
    X(18, CanUseZTServer, I32, IN(S, SysName), IO(S, Passport), IO(S, SysCategory), IO(S, AutoUpdateServer)) \
    X(19, Login, I32, IN(S, ZTUserName), IN(S, ZTPassword), IO(S, Passport), IO(S, JsonPermissionAry)) \
    X(20, ReLogin, B, IN(S, Passport)) \
    X(21, RevokeDoc, B, IN(I64, SerialID), IN(S, FormType), IO(S, ErrorMessage)) \
    X(22, BatchSaveJournal, B, IN(S, FormType), IN(S, jsonDocFieldsSample), IO(S, ErrorMessage), IN(Callback, callback)) \
    X(23, SaveDoc, I64, IN(I64, SerialID), IN(S, FormType), IN(S, jsonDocFields), IO(S, ErrorMessage)) \
    X(24, SetConsistencyScript, B, IN(S, FormType), IN(S, jsonConsistency), IO(S, ErrorMessage)) \
    X(25, PackDoc, B, IN(S, ItemName), IO(S, Pack), IO(S, ErrorMessage), IN(S, ItemCaption), IN(I32, ViewOrder), IN(S, jsonConsistency), IN(S, jsonJournal)) \
    X(26, PackRep, B, IN(S, ItemName), IO(S, Pack), IO(S, ErrorMessage), IN(S, ItemCaption), IN(I32, ViewOrder), IN(S, jsonReport)) \
    X(27, MountDocRepPack, B, IN(S, Pack), IO(S, ErrorMessage)) \
    X(28, SetJournalScript, B, IN(S, FormType), IN(S, jsonJournal), IO(S, ErrorMessage)) \
    X(29, TempSaveDoc, I64, IN(I64, SerialID), IN(S, FormType), IN(S, jsonDocFields), IO(S, ErrorMessage)) \
    X(30, UnLockDoc, B, IN(I64, ExceptZTDocID)) \
    X(31, SaveDocAttach, B, IN(I64, SerialID), IN(S, FormType), IN(Stream, DocAttach), IN(S, Extension), IO(S, ErrorMessage)) \
    X(32, SetCodingItem, I32, IN(I32, CodeTypeID), IN(S, jsonCodingItem), IO(S, jsonNewCodingItem), IO(S, ErrorMessage)) \
    X(33, AddCodingItem, S, IN(I32, CodeTypeID), IN(S, Num), IN(S, Title), IO(S, Version), IO(S, ErrorMessage), IN(S, ParentNum)) \
    X(34, DelCodingItem, B, IN(I32, CodeTypeID), IN(S, Num), IO(S, ErrorMessage)) \
    X(35, GetUserList, B, IO(S, UserIDList), IO(S, UserNameList), IO(S, ErrorMessage)) \
    X(36, GetRole_UserList, B, IO(S, jsonRole_UserList), IO(S, ErrorMessage)) \
    X(37, GetTablesName4Export, B, IO(S, TablesName), IO(S, ErrorMessage)) \
    X(38, SetTable4Export, B, IN(S, TableName), IO(S, ErrorMessage)) \
    X(39, GetAccessLevelStruct, B, IO(S, jsonActions), IO(S, jsonItems), IO(S, strParentList), IO(S, strCodeTypeID), IO(S, strCodeTypeLen), IO(S, strCodeTypeTitle), IO(S, ErrorMessage)) \
    X(40, GetAccessLevelInfo, B, IN(B, IsRole), IN(S, ID), IO(S, Name), IO(S, Description_FullName), IO(S, Version), IO(S, Parent), IO(B, Active), IO(S, jsonPermissions), IO(S, jsonAuthorizedCodeAry), IO(S, ErrorMessage)) \
    X(41, SaveAccessLevelInfo, I32, IN(B, IsRole), IN(S, ID), IN(S, Name), IN(S, Description_FullName), IN(S, Version), IN(S, Parent), IN(B, Active), IN(S, jsonPermissions), IN(S, jsonAuthorizedCodeAry), IO(S, ErrorMessage)) \
    X(42, AddRole, B, IN(S, Title), IN(S, ParentRoleID), IO(S, ID), IO(S, ErrorMessage)) \
    X(43, AddUser, B, IN(S, Name), IN(S, RoleID), IO(S, ID), IO(S, ErrorMessage)) \
    X(44, DeleteDocAttach, B, IN(I64, SerialID), IN(S, FormType), IO(S, ErrorMessage)) \
    X(45, DeleteRole, B, IN(S, ID), IO(S, ErrorMessage)) \
    X(46, DeleteUser, B, IN(S, ID), IO(S, ErrorMessage)) \
    X(47, GetRolePermissions, B, IN(S, ID), IO(S, JsonPermissions), IO(S, ErrorMessage)) \
    X(48, SetSelfPassword, B, IN(S, Password), IN(S, OldPassword), IO(S, ErrorMessage)) \
    X(49, SetPassword, B, IN(S, ID), IN(S, Password), IO(S, ErrorMessage)) \
    X(50, GetDocRepList, None, IO(S, DocList), IO(S, RepList)) \
    X(51, CheckDocRepReg, I32, IN(S, ItemName), IO(S, ItemCaption), IO(S, ErrorMessage)) \
    X(52, RegDocRep, B, IN(S, ItemName), IN(S, ItemCaption), IO(S, ErrorMessage)) \
    X(53, RegBaseTable, B, IN(I32, GroupCode), IN(I32, TableCode), IO(S, ErrorMessage)) \
    X(54, GetRelations, None, IO(S, jsonRelations), IO(S, ErrorMessage)) \
    X(55, GetCodeRelations, None, IO(S, jsonCodeRelations), IO(S, ErrorMessage)) \
    X(56, GetCodeTypes, None, IO(S, CodeTypes)) \
    X(57, RelationUpdate, None, IO(S, ID), IO(S, Fields), IO(B, Allow), IO(S, ErrorMessage), IO(I32, ErrorCode)) \
    X(58, RelationDelete, None, IO(S, ID), IO(S, Fields), IO(B, Allow), IO(S, ErrorMessage), IO(I32, ErrorCode)) \
    X(59, RelationInsert, None, IO(S, ID), IO(S, Fields), IO(B, Allow), IO(S, ErrorMessage), IO(I32, ErrorCode)) \
    X(60, CodeRelationUpdate, None, IO(S, ID), IO(S, Fields), IO(B, Allow), IO(S, ErrorMessage), IO(I32, ErrorCode)) \
    X(61, CodeRelationDelete, None, IO(S, ID), IO(S, Fields), IO(B, Allow), IO(S, ErrorMessage), IO(I32, ErrorCode)) \
    X(62, CodeRelationInsert, None, IO(S, ID), IO(S, Fields), IO(B, Allow), IO(S, ErrorMessage), IO(I32, ErrorCode)) \
    X(63, GetDbVer, B, IO(S, DBVer), IO(S, ErrorMessage)) \
    X(64, GetRegDocs, B, IO(S, Captions), IO(S, JVer), IO(S, CVer), IO(S, ErrorMessage)) \
    X(65, GetRegReps, B, IO(S, Captions), IO(S, BTVer), IO(S, SVer), IO(S, ErrorMessage)) \
    X(66, GetRegBaseTables, B, IO(S, BTList), IO(S, ErrorMessage)) \
    X(67, GetAppVersion, B, IO(S, Version), IO(S, ErrorMessage)) \
    X(68, GetDashboard, B, IO(S, jsonDashboard), IO(S, ErrorMessage)) \
    X(69, UpdateDashboard4ARep, B, IN(S, RepCode), IO(S, ErrorMessage)) \
    X(70, UpdateDashboard, B, IO(S, ErrorMessage)) \
    X(71, NTTInsert, I32, IN(S, Script), IN(S, jsonFields), IO(S, jsonNTTRow), IO(S, Report)) \
    X(72, NTTUpdate, I32, IN(S, jsonFields), IO(S, jsonNTTRow), IO(S, Report)) \
    X(73, NTTDelete, I32, IN(I64, NTTID), IO(S, Report)) \
    X(74, LoadBaseTable, None, IN(I32, GroupCode), IN(I32, TableCode), IO(S, strJSON), IO(S, ErrorMessage)) \
    X(75, SaveBaseTable, None, IN(I32, GroupCode), IN(I32, TableCode), IN(S, strJSON), IO(S, ErrorMessage)) \
    X(76, LoadReport, None, IN(S, RepCode), IO(S, strJSON), IO(S, ErrorMessage)) \
    X(77, SaveReport, None, IN(S, RepCode), IN(S, strJSON), IO(S, ErrorMessage)) \
    X(78, GetReportSQL, None, IN(S, RepCode), IN(S, FilterParameters), IO(S, SQL), IO(S, ErrorMessage)) \
    X(79, GetZTDocsFieldsName, B, IO(S, ZTDocsFieldsName), IO(S, ErrorMessage)) \
    X(80, GetPackVersion, B, IN(S, ItemName), IO(S, Version), IO(S, ErrorMessage)) \
    X(81, GetCodeFieldsDef, B, IN(S, DocType), IO(S, jsonCodeFieldsDef), IO(S, ErrorMessage)) \
    X(82, SetCodeFieldsDef, B, IN(S, DocType), IN(S, jsonCodeFieldsDef), IO(S, ErrorMessage)) \
    X(83, DelDocRep, B, IN(S, ItemName), IO(S, ErrorMessage)) \
    X(84, DelBaseTable, B, IN(I32, GroupCode), IN(I32, TableCodde), IO(S, ErrorMessage))
// clang-format on
