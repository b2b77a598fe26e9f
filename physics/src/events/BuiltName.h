#pragma once
// A name an event builds for an entity it creates, cut to the 255 characters
// an entity's name holds.
#include <string>

inline std::string BuiltName(std::string name)
{
    if (name.size() > 255) name.resize(255);
    return name;
}
