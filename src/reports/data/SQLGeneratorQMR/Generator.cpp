/*
 * Gathers tables, fields, joins, conditions, grouping, ordering and a limit in lists, and turns
 * them into one SELECT when SQL() is called. Rendering first gives repeated join tables their
 * aliases, since the names written later depend on them, then builds the FROM text and appends the
 * clauses in SQL order. It is not a pure read: aliases, and the operators and values of
 * conditions, are changed inside the stored objects. An exception for a value without a literal
 * passes through to the caller of SQL().
 */
#include "reports/data/SQLGeneratorQMR/Generator.h"

#include "platform/Dictionary.h"
#include "platform/SystemLog.h"
#include "platform/Text.h"
#include "reports/data/DID_UdadezodEro/Database.h"
#include "reports/data/SQLGeneratorQMR/SQLEscape.h"

namespace SQLGeneratorQMR {

Generator::Generator(std::shared_ptr<DID_UdadezodEro::Database> db) : DB(std::move(db))
{
    if (isSQLite())
        DatabaseType = DatabaseKind::SQLite;
    Reset();
}

bool Generator::isSQLite() const
{
    return DB && DB->IsSQLite();
}

void Generator::Reset()
{
    // ClearJoins empties the list in place, so a list shared through SetJoinArray would be emptied
    // for its other holder too. DB and DatabaseType are left as they are.
    ClearOrderBy();
    ClearTables();
    ClearFields();
    ClearJoins();
    ClearGroups();
    ClearWhere();
    ClearLimit();
    StatementType = StatementKind::Select;
}

void Generator::AddTable(const QString &tableName)
{
    // Letter case is ignored and the first spelling is kept.
    for (const auto &table : aroTables)
        if (TextEquals(table->TableName, tableName))
            return;
    aroTables.push_back(std::make_shared<TableInfo>(tableName));
}

void Generator::AddField(const QString &tableName, const QString &fieldName, const QString &alias,
                         const QString &sqlFunction)
{
    // The table is registered even when the field turns out to be a repeat. Grouping, ordering and
    // conditions do not register theirs, so their tables must get into the FROM clause through a
    // field, AddTable or a join.
    AddTable(tableName);
    auto field = std::make_shared<FieldInfo>(tableName, fieldName, alias, sqlFunction);
    if (!FieldExists(field.get()))
        aroFields.push_back(field);
}

void Generator::AddGroupBy(const QString &tableName, const QString &fieldName)
{
    aroGroupBy.push_back(std::make_shared<FieldInfo>(tableName, fieldName, QString(), QString()));
}

void Generator::AddOrderBy(const QString &tableName, const QString &fieldName, bool descending)
{
    aroOrderBy.push_back(
        std::make_shared<OrderBy>(std::make_shared<FieldInfo>(tableName, fieldName, QString(), QString()), descending));
}

FieldInfoRef Generator::AddSimpleWhere(const QString &tableName, const QString &fieldName, const Variant &value,
                                       eClauseOp op, eWhereClauseLogic logic)
{
    // The returned pointer is the stored term itself, so Leading, Trailing or Neutral set on it
    // before rendering take effect. Repeated conditions are all kept.
    auto field = std::make_shared<FieldInfo>(tableName, fieldName, QString(), QString());
    field->Value = value;
    field->Clause = op;
    field->Where = logic;
    aroWhere.push_back(field);
    return field;
}

void Generator::AddLimit(qint64 limit)
{
    moLimit = std::make_shared<LimitOffset>(limit, -1);
}

bool Generator::FieldExists(const FieldInfo *field) const
{
    for (const auto &existing : aroFields) {
        // A null field matches only a null entry. For a real field, null entries are harmless
        // because Operator_Compare answers -1 for them.
        if (!field) {
            if (!existing)
                return true;
            continue;
        }
        if (field->Operator_Compare(existing.get()) == 0)
            return true;
    }
    return false;
}

QStringList Generator::GetTables() const
{
    QStringList tables;
    for (const auto &field : aroFields) {
        bool seen = false;
        for (const QString &table : tables)
            if (TextEquals(table, field->TableName)) {
                seen = true;
                break;
            }
        if (!seen)
            tables << field->TableName;
    }
    return tables;
}

QString Generator::SQL()
{
    return MakeStatement();
}

// Gives a table its own alias each time it returns as the right side of a join. Three joins to
// Orders yield Orders, Orders1 and Orders2: the first only enters the counter at 0, and each later
// one raises it and appends the number.
void Generator::CheckForTableAliasRequirements()
{
    Dictionary counter;
    for (const auto &join : *aroJoins) {
        if (!join || !join->Field2)
            continue;
        const FieldInfoRef &right = join->Field2;
        const QString table = right->TableName;
        if (!counter.HasKey(table)) {
            counter.SetValue(table, Variant(qint64(0)));
            continue;
        }
        const qint64 n = counter.Value(table).Int64Value() + 1;
        counter.SetValue(table, Variant(n));
        const QString alias = table + QString::number(n);
        // The new alias is counted as a name in its own right, so a real table called Orders1
        // joined later becomes Orders11 instead of colliding.
        counter.SetValue(alias, Variant(qint64(0)));
        // A select-list field follows the alias only if both its table and its column equal the
        // right side of this join.
        for (const auto &field : aroFields)
            if (TextEquals(field->TableName, table) && TextEquals(field->FieldName, right->FieldName))
                field->TableAlias = alias;
        right->TableAlias = alias;
    }
}

// Compares each field with all later ones and extends the later alias, ignoring letter case. Three
// fields named A end as A, A1 and A11: the first round makes both others A1, the second extends
// the last again.
void Generator::CheckDuplicateAliasNames()
{
    for (size_t i = 0; i < aroFields.size(); ++i)
        for (size_t j = i + 1; j < aroFields.size(); ++j)
            if (TextEquals(aroFields[j]->FieldAlias, aroFields[i]->FieldAlias))
                aroFields[j]->FieldAlias += QLatin1Char('1');
}

void Generator::SetFieldEncasementLoops(const QString &quote)
{
    for (const auto &f : aroFields) {
        f->EngineFieldEncasement = quote;
        f->DatabaseType = DatabaseType;
    }
    for (const auto &f : aroGroupBy) {
        f->EngineFieldEncasement = quote;
        f->DatabaseType = DatabaseType;
    }
    for (const auto &j : *aroJoins) {
        for (const auto &f : {j->Field1, j->Field2}) {
            f->EngineFieldEncasement = quote;
            f->DatabaseType = DatabaseType;
        }
        j->DatabaseType = DatabaseType;
    }
    for (const auto &o : aroOrderBy) {
        o->Field->EngineFieldEncasement = quote;
        o->Field->DatabaseType = DatabaseType;
        o->DatabaseType = DatabaseType;
    }
    for (const auto &t : aroTables) {
        t->EngineFieldEncasement = quote;
        t->DatabaseType = DatabaseType;
    }
    for (const auto &w : aroWhere) {
        w->EngineFieldEncasement = DatabaseType != 0 ? quote : QString();
        w->DatabaseType = DatabaseType;
    }
}

bool Generator::MakeEval(QString &from)
{
    // Joins take precedence: once there is one, aroTables is not consulted. Without joins, several
    // tables become a comma list, which pairs every row with every other unless conditions
    // restrict it.
    if (!aroJoins->empty()) {
        from = MakeJoins();
        return true;
    }
    if (aroTables.size() == 1) {
        from = aroTables.front()->GetTableName();
        return true;
    }
    QStringList names;
    for (const auto &table : aroTables)
        names << SQLIdentifier(table->TableName);
    from = names.join(QStringLiteral(", "));
    return true;
}

QString Generator::MakeFieldNames()
{
    // Must run before the loop, because SQLFields reads the alias of each field.
    CheckDuplicateAliasNames();
    QStringList entries;
    for (const auto &field : aroFields)
        entries << field->SQLFields(QStringLiteral("'"));
    return entries.join(QStringLiteral(", ") + EndOfLine());
}

QString Generator::MakeJoins()
{
    QStringList lines;
    bool first = true;
    for (const auto &join : *aroJoins) {
        lines << join->MakeJoin(first);
        first = false;
    }
    return lines.join(EndOfLine());
}

bool Generator::GroupingNests(const std::vector<qint64> &leading, const std::vector<qint64> &trailing)
{
    // A count beyond this is no grouping a user made; written out it would
    // make the statement endless.
    constexpr qint64 maxCount = 1000;
    // Deeper than any grouping a user builds (and than a report file may
    // ask for): written flat, so the work and the statement stay bounded
    // whatever a list in memory holds.
    constexpr qint64 maxDepth = 100;
    qint64 depth = 0;
    for (size_t i = 0; i < leading.size(); ++i) {
        // Checked before adding, so the running depth cannot overflow however large a stored count
        // is.
        if (leading[i] > maxCount || (i < trailing.size() && trailing[i] > maxCount))
            return false;
        depth += std::max<qint64>(0, leading[i]);
        depth -= std::max<qint64>(0, i < trailing.size() ? trailing[i] : 0);
        // Equal totals are not enough: closing one on the first term and opening one on the second
        // reaches -1 and fails, while opening two and later closing two passes.
        if (depth < 0 || depth > maxDepth)
            return false;
    }
    return depth == 0;
}

QString Generator::MakeWhere()
{
    std::vector<qint64> leading, trailing;
    bool grouped = false;
    for (const auto &term : aroWhere) {
        leading.push_back(term->Leading);
        trailing.push_back(term->Trailing);
        grouped = grouped || term->Leading > 0 || term->Trailing > 0;
    }
    const bool writeGroups = grouped && GroupingNests(leading, trailing);
    // Written flat, the conditions combine by SQL's own precedence, AND before OR.
    if (grouped && !writeGroups)
        SystemLog::Write(QStringLiteral("Report data filter: the grouping parentheses do not pair up; the "
                                        "conditions are written without grouping"));
    QStringList lines;
    bool first = true;
    for (const auto &term : aroWhere) {
        // The casts to int cannot truncate, since GroupingNests has already limited each count to
        // 1000. Negative counts are taken as 0, as they were there.
        const QString open = writeGroups ? QString(int(std::max<qint64>(0, term->Leading)), QLatin1Char('(')) : QString();
        const QString close =
            writeGroups ? QString(int(std::max<qint64>(0, term->Trailing)), QLatin1Char(')')) : QString();
        QString text;
        // A constant term skips FieldInfo::MakeWhere, so its value may be nil. It still carries
        // its group parentheses, which keeps the nesting intact.
        if (term->Neutral >= 0) {
            const QString constant = term->Neutral ? QStringLiteral("1 = 1") : QStringLiteral("1 = 0");
            text = first ? QLatin1Char('(') + constant + QLatin1Char(')') : constant;
        } else {
            text = term->MakeWhere(false);
        }
        // The first term has no connective, so its Where is ignored. Later terms get their own
        // pair inside the group's: B opening a group and C closing it give AND ((B) and OR (C)).
        if (first)
            lines << open + text + close;
        else
            lines << term->GetLogicOp() + QStringLiteral(" (") + open + text + QLatin1Char(')') + close;
        first = false;
    }
    return lines.join(EndOfLine());
}

QString Generator::MakeGroupBy()
{
    QStringList terms;
    for (const auto &field : aroGroupBy)
        terms << field->FullName();
    return terms.join(QStringLiteral(", "));
}

QString Generator::MakeOrderBy()
{
    QStringList terms;
    for (const auto &order : aroOrderBy)
        terms << order->GetOrderBy();
    return terms.join(QStringLiteral(", "));
}

QString Generator::MakeLimit(bool trailing) const
{
    // A limit below 1 means no limit. Only SQLite gets a clause, at the end of the statement, so
    // 50 gives LIMIT 50; with another database all rows are returned.
    if (!moLimit || moLimit->Limit < 1)
        return QString();
    if (!trailing)
        return QString();
    if (isSQLite())
        return QStringLiteral("LIMIT ") + QString::number(moLimit->Limit);
    return QString();
}

QString Generator::MakeStatement()
{
    if (StatementType != StatementKind::Select)
        return QString();
    // Has to precede MakeEval and MakeFieldNames, which write the table aliases set here.
    CheckForTableAliasRequirements();
    SetFieldEncasement();
    QString from;
    MakeEval(from);
    QStringList lines;
    lines << QStringLiteral("SELECT");
    if (moLimit) {
        const QString leading = MakeLimit(false);
        if (!leading.isEmpty())
            lines << leading;
    }
    lines << (aroFields.empty() ? QStringLiteral("*") : MakeFieldNames());
    lines << QStringLiteral("FROM ") + from;
    if (!aroWhere.empty())
        lines << QStringLiteral("WHERE ") + MakeWhere();
    if (!aroGroupBy.empty())
        lines << QStringLiteral("GROUP BY ") + EndOfLine() + MakeGroupBy();
    if (!aroOrderBy.empty())
        lines << QStringLiteral("ORDER BY ") + EndOfLine() + MakeOrderBy();
    if (moLimit) {
        const QString trailing = MakeLimit(true);
        if (!trailing.isEmpty())
            lines << trailing;
    }
    return lines.join(EndOfLine()) + QLatin1Char(';');
}

}  // namespace SQLGeneratorQMR
