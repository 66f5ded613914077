#pragma once

#include <QtGlobal>

// The statement generator's enumerations. They are stored as 64-bit integers
// and any value may arrive (a code outside a table renders as empty text), so
// they are plain integers with named values rather than closed enums.
namespace SQLGeneratorQMR {

using eClauseOp = qint64;
using eWhereClauseLogic = qint64;
using eDatabaseType = qint64;
using eJoinType = qint64;
using eStatementType = qint64;

namespace ClauseOp {
constexpr eClauseOp Equals = 0;
constexpr eClauseOp Contains = 1;
constexpr eClauseOp Greater = 2;
constexpr eClauseOp GreaterOrEqual = 3;
constexpr eClauseOp Less = 4;
constexpr eClauseOp LessOrEqual = 5;
constexpr eClauseOp NotEqual = 6;
constexpr eClauseOp StartsWith = 7;
constexpr eClauseOp EndsWith = 8;
constexpr eClauseOp IsNull = 9;
constexpr eClauseOp IsNotNull = 10;
// The report's "<>" with a date against date-time text: no text of that day.
constexpr eClauseOp NotStartsWith = 11;
}  // namespace ClauseOp

namespace WhereLogic {
constexpr eWhereClauseLogic And = 0;
constexpr eWhereClauseLogic Or = 1;
}  // namespace WhereLogic

namespace DatabaseKind {
constexpr eDatabaseType Unknown = 0;
constexpr eDatabaseType MySQL = 2;
constexpr eDatabaseType SQLite = 3;
}  // namespace DatabaseKind

namespace JoinKind {
constexpr eJoinType Inner = 0;
constexpr eJoinType Left = 1;
constexpr eJoinType Right = 2;
constexpr eJoinType Full = 3;
}  // namespace JoinKind

namespace StatementKind {
constexpr eStatementType Select = 0;
}  // namespace StatementKind

}  // namespace SQLGeneratorQMR
