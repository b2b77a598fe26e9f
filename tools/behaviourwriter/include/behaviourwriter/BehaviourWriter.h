#pragma once
// Behaviour files: parenthesised groups of blank-separated tokens. A network
// file declares actions and the perception parameters; the property file
// declares value shapes and the properties judged by them. The text uses "\n"
// line ends; SaveBehaviourText writes the CR LF files the game reads.
#include <optional>
#include <string>
#include <vector>

namespace bhv {

// One group: "(" the tokens joined by blanks ")" and a line end.
std::string GroupText(const std::vector<std::string>& tokens);

struct Action {
    std::string name;
    int id = 0;
    // Property ids, "!" before a negated one.
    std::vector<std::string> conditions;
    std::vector<std::string> additions;
    std::optional<float> activate;
    std::optional<float> decay;
};
// The tokens of an action group, its sections in the order the reader takes them.
std::vector<std::string> ActionTokens(const Action& action);
// Six values at most are read: p0 to p3 and p5 whole, p4 real.
std::vector<std::string> ParameterTokens(const std::vector<std::string>& values);
// The action groups, then the parameter group when there are values.
std::string NetworkText(const std::vector<Action>& actions, const std::vector<std::string>& parameters = {});

struct Shape {
    std::string name;
    std::string shape = "simple";  // "simple" (two bounds) or "trapeze" (four)
    std::vector<int> values;
    std::string type = "int";
};
struct Property {
    int id = 0;
    std::string satisfied;  // the shape's name; empty: none
    std::string type = "int";
};
std::vector<std::string> ShapeTokens(const Shape& shape);
std::vector<std::string> PropertyTokens(const Property& property);
// The shapes first, so that the properties find them.
std::string PropertyText(const std::vector<Shape>& shapes, const std::vector<Property>& properties);

// The text with CR LF line ends, as the game's files have them.
std::string WithCrLf(const std::string& text);
// Writes the text with CR LF line ends unless told otherwise.
bool SaveBehaviourText(const std::string& path, const std::string& text, bool crlf = true);

}  // namespace bhv
