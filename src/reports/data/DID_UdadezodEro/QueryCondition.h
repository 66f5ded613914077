#pragma once

#include "platform/JSONItem.h"
#include "platform/Object.h"
#include "platform/Variant.h"

#include <QString>
#include <memory>
#include <utility>
#include <vector>

namespace DID_UdadezodEro {

class QueryCondition;
using QueryConditionRef = std::shared_ptr<QueryCondition>;

// One data-filter condition of a report: a WHERE term, its connective, its
// grouping parentheses and, for a run-time parameter, how the user is asked
// and what was answered.
class QueryCondition : public Object {
public:
    // The most grouping parentheses one condition may carry; a file asking
    // for more is refused (the statement would grow without end).
    static constexpr qint64 MaxGrouping = 1000;
    // What a report's conditions may ask of the grouping as a whole: no user
    // builds groups a hundred deep, and a file that nests thousands deep
    // costs minutes of work on each build of the statement and then
    // overflows the stack.
    static constexpr qint64 MaxGroupDepth = 100;
    static constexpr qint64 MaxGroupsInAll = 1000;
    // IllegalCastException with the reason when `conditions` nest deeper
    // than MaxGroupDepth or open more than MaxGroupsInAll groups in all.
    static void CheckGrouping(const std::vector<std::shared_ptr<QueryCondition>> &conditions);

    QueryCondition() = default;
    // From one element of "WhereConditions". IllegalCastException naming the
    // key for a value of the wrong kind, a "userlist" that is not a list of
    // objects or a grouping count above MaxGrouping.
    explicit QueryCondition(const JSONItemRef &element);

    QueryConditionRef Clone() const;
    JSONItemRef SerializeJSON() const;

    // The condition as the text of one WHERE term with its grouping
    // parentheses, the value written in as a literal (`value`, or `Value`
    // when it is empty). Whatever a report file holds, the text stays one
    // term: names go through the identifier writer, texts are quoted with
    // their quotes doubled, a number stands bare only when it is one, an
    // operator the filter does not know writes no term.
    QString ConditionString(const QString &value = QString()) const;
    // The same term with "?" where the value goes (none for the null tests).
    QString PreparedString() const;
    // The text to bind to PreparedString's placeholder: the run-time answer
    // for a run-time condition, the value otherwise, with the pattern
    // operators' "%"; empty for the null tests.
    QString PreparedValue() const;

    // A run-time answer as SQL-ready text: nil "", a Boolean "True"/"False",
    // numbers as plain number text, a date as SQL date-time text.
    static QString TagText(const Variant &tag);

    QString AndOr;
    std::vector<std::pair<QString, QString>> aroUserValues;
    bool bIsRuntime = false;
    bool bOptionalSelect = false;
    QString Field;
    qint64 Leading = 0;
    QString Operator;
    QString sInterfaceType;
    QString sMax;
    QString sMin;
    QString sQuery;
    QString sUserLabel;
    Variant Tag;
    Variant TagHumanReadable;
    qint64 Trailing = 0;
    QString Type;
    QString Value;
};

using QueryConditionList = std::vector<QueryConditionRef>;

}  // namespace DID_UdadezodEro
