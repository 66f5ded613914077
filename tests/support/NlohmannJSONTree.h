#pragma once

#include "platform/JSONItem.h"
#include "platform/JSONReader.h"
#include "platform/RuntimeException.h"

#include <nlohmann/json.hpp>

#include <optional>

// JSON read by nlohmann's parser and turned into a JSONItem tree the way the
// platform turned it before it read text itself: the oracle the platform's
// reader is checked against, and a same-run anchor for its speed.
namespace NlohmannJSONTree {

using Json = nlohmann::ordered_json;

inline Variant Value(const Json &j, int depth);

inline JSONItemRef Item(const Json &j, int depth)
{
    if (depth > JSONReader::kMaxDepth)
        throw JSONException(QStringLiteral("too deep"));
    auto item = j.is_array() ? JSONItem::NewArray() : JSONItem::NewObject();
    if (j.is_array()) {
        for (const Json &e : j)
            item->Append(Value(e, depth + 1));
    } else {
        for (auto it = j.begin(); it != j.end(); ++it)
            item->SetValue(QString::fromStdString(it.key()), Value(it.value(), depth + 1));
    }
    return item;
}

inline Variant Value(const Json &j, int depth)
{
    switch (j.type()) {
    case Json::value_t::null: return Variant();
    case Json::value_t::boolean: return Variant(j.get<bool>());
    case Json::value_t::number_integer: {
        const qint64 v = j.get<qint64>();
        return v >= INT32_MIN && v <= INT32_MAX ? Variant(qint32(v)) : Variant(v);
    }
    case Json::value_t::number_unsigned: {
        const quint64 v = j.get<quint64>();
        if (v <= quint64(INT32_MAX))
            return Variant(qint32(v));
        if (v <= quint64(INT64_MAX))
            return Variant(qint64(v));
        return Variant(double(v));
    }
    case Json::value_t::number_float: return Variant(j.get<double>());
    case Json::value_t::string: return Variant(QString::fromStdString(j.get<std::string>()));
    default: return Variant(Item(j, depth));
    }
}

// The oracle's tree, or nothing when it refuses the text.
inline std::optional<JSONItemRef> Parse(const QString &text)
{
    try {
        const Json j = Json::parse(text.toStdString());
        if (!j.is_object() && !j.is_array())
            return std::nullopt;
        return Item(j, 0);
    } catch (const nlohmann::json::exception &) {
        return std::nullopt;
    } catch (const JSONException &) {
        return std::nullopt;
    }
}

}  // namespace NlohmannJSONTree
