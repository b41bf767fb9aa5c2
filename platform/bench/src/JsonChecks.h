// Strict reading of the bench's JSON files: a wrong key or value is reported
// with where it stands, instead of silently giving a different machine.
#pragma once

#include <nlohmann/json.hpp>

#include <initializer_list>
#include <stdexcept>
#include <string>

namespace bench::detail
{
struct DescriptionError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

[[noreturn]] inline void fail (const std::string& where, const std::string& what)
{
    throw DescriptionError (where + ": " + what);
}

inline void onlyKeys (const nlohmann::json& object, const std::string& where, std::initializer_list<const char*> known)
{
    if (! object.is_object())
        fail (where, "must be an object");
    for (const auto& item : object.items())
    {
        bool found = false;
        for (const char* key : known)
            found = found || item.key() == key;
        if (! found)
            fail (where, "unknown key \"" + item.key() + "\"");
    }
}

inline bool flagAt (const nlohmann::json& value, const std::string& where)
{
    if (! value.is_boolean())
        fail (where, "must be true or false");
    return value.get<bool>();
}
} // namespace bench::detail
