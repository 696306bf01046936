#include "Json.h"

#include <cmath>

namespace velmora {

struct JsonValue::Document {
    simdjson::dom::document document;
};

std::optional<JsonValue> JsonValue::parse(std::string_view bytes)
{
    // One parser per thread keeps its scratch buffers between parses; every answer gets a document of
    // its own, so values of earlier answers stay valid.
    thread_local simdjson::dom::parser parser;
    auto document = std::make_shared<Document>();
    simdjson::dom::element root;
    if (parser.parse_into_document(document->document, bytes.data(), bytes.size()).get(root) != simdjson::SUCCESS)
        return std::nullopt;
    return JsonValue(std::move(document), root);
}

JsonValue::Type JsonValue::type() const
{
    switch (element_.type()) {
    case simdjson::dom::element_type::ARRAY:
        return Type::array;
    case simdjson::dom::element_type::OBJECT:
        return Type::object;
    case simdjson::dom::element_type::STRING:
        return Type::string;
    case simdjson::dom::element_type::BOOL:
        return Type::boolean;
    case simdjson::dom::element_type::NULL_VALUE:
        return Type::null;
    case simdjson::dom::element_type::INT64:
    case simdjson::dom::element_type::UINT64:
    case simdjson::dom::element_type::DOUBLE:
        return Type::number;
    }
    return Type::null;
}

std::optional<std::string_view> JsonValue::string() const
{
    std::string_view text;
    if (element_.get_string().get(text) != simdjson::SUCCESS)
        return std::nullopt;
    return text;
}

std::optional<bool> JsonValue::boolean() const
{
    bool value = false;
    if (element_.get_bool().get(value) != simdjson::SUCCESS)
        return std::nullopt;
    return value;
}

std::optional<std::int64_t> JsonValue::integer() const
{
    std::int64_t value = 0;
    if (element_.get_int64().get(value) == simdjson::SUCCESS)
        return value;
    double real = 0;
    // 2^63 itself does not fit, so the upper bound is exclusive.
    if (element_.get_double().get(real) == simdjson::SUCCESS && std::isfinite(real) && std::trunc(real) == real
        && real >= -9223372036854775808.0 && real < 9223372036854775808.0)
        return static_cast<std::int64_t>(real);
    return std::nullopt;
}

std::optional<double> JsonValue::number() const
{
    double value = 0;
    if (element_.get_double().get(value) != simdjson::SUCCESS)
        return std::nullopt;
    return value;
}

std::optional<JsonValue> JsonValue::operator[](std::string_view key) const
{
    simdjson::dom::object object;
    if (element_.get_object().get(object) != simdjson::SUCCESS)
        return std::nullopt;
    simdjson::dom::element value;
    if (object.at_key(key).get(value) != simdjson::SUCCESS)
        return std::nullopt;
    return JsonValue(document_, value);
}

std::optional<JsonValue> JsonValue::operator[](std::size_t index) const
{
    simdjson::dom::array array;
    if (element_.get_array().get(array) != simdjson::SUCCESS)
        return std::nullopt;
    simdjson::dom::element value;
    if (array.at(index).get(value) != simdjson::SUCCESS)
        return std::nullopt;
    return JsonValue(document_, value);
}

std::optional<std::string_view> JsonValue::string(std::string_view key) const
{
    if (auto member = (*this)[key])
        return member->string();
    return std::nullopt;
}

std::size_t JsonValue::size() const
{
    simdjson::dom::array array;
    if (element_.get_array().get(array) == simdjson::SUCCESS)
        return array.size();
    simdjson::dom::object object;
    if (element_.get_object().get(object) == simdjson::SUCCESS)
        return object.size();
    return 0;
}

JsonValue::ElementRange JsonValue::elements() const
{
    simdjson::dom::array array;
    if (element_.get_array().get(array) != simdjson::SUCCESS)
        return {};
    return {document_, array};
}

JsonValue::MemberRange JsonValue::members() const
{
    simdjson::dom::object object;
    if (element_.get_object().get(object) != simdjson::SUCCESS)
        return {};
    return {document_, object};
}

std::string JsonValue::toJson() const
{
    return simdjson::minify(element_);
}

} // namespace velmora
