/*
 * Turns actions, shapes and properties into lists of tokens, and the lists into lines of
 * parenthesised text. The Tokens functions decide which sections appear and in what order,
 * GroupText does the bracketing, and NetworkText and PropertyText string the groups together. Text
 * keeps plain "\n" line ends until SaveBehaviourText converts it on the way to disk.
 */
#include "behaviourwriter/BehaviourWriter.h"

#include <cstdio>
#include <fstream>

namespace bhv {

namespace {

// At most six significant digits and no trailing zeros: 0.5 gives "0.5" and 2 gives "2".
std::string Real(float v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", double(v));
    return text;
}

}  // namespace

// Tokens go in unquoted, so none may hold a blank or a parenthesis. An empty list gives "()".
std::string GroupText(const std::vector<std::string>& tokens)
{
    std::string text = "(";
    for (size_t k = 0; k < tokens.size(); ++k) text += (k ? " " : "") + tokens[k];
    return text + ")\n";
}

std::vector<std::string> ActionTokens(const Action& a)
{
    std::vector<std::string> t{"action", a.name, std::to_string(a.id)};
    if (!a.conditions.empty()) {
        t.push_back(":condition-list");
        t.insert(t.end(), a.conditions.begin(), a.conditions.end());
    }
    if (!a.additions.empty()) {
        t.push_back(":add-list");
        t.insert(t.end(), a.additions.begin(), a.additions.end());
    }
    // Tests whether a value is present, not what it is, so an activation of 0 is still written.
    if (a.activate) t.insert(t.end(), {":activate", Real(*a.activate)});
    if (a.decay) t.insert(t.end(), {":decay", Real(*a.decay)});
    return t;
}

std::vector<std::string> ParameterTokens(const std::vector<std::string>& values)
{
    std::vector<std::string> t{"parameter"};
    t.insert(t.end(), values.begin(), values.end());
    return t;
}

std::string NetworkText(const std::vector<Action>& actions, const std::vector<std::string>& parameters)
{
    std::string text;
    for (const Action& a : actions) text += GroupText(ActionTokens(a));
    if (!parameters.empty()) text += GroupText(ParameterTokens(parameters));
    return text;
}

std::vector<std::string> ShapeTokens(const Shape& s)
{
    // A shape "low" with values 0 and 10 becomes "interval low :type int :shape simple :values 0
    // 10". The numbers come last, as their count varies.
    std::vector<std::string> t{"interval", s.name, ":type", s.type, ":shape", s.shape, ":values"};
    for (int v : s.values) t.push_back(std::to_string(v));
    return t;
}

std::vector<std::string> PropertyTokens(const Property& p)
{
    std::vector<std::string> t{"property", std::to_string(p.id), ":type", p.type};
    if (!p.satisfied.empty()) t.insert(t.end(), {":satisfied", p.satisfied});
    return t;
}

std::string PropertyText(const std::vector<Shape>& shapes, const std::vector<Property>& properties)
{
    std::string text;
    for (const Shape& s : shapes) text += GroupText(ShapeTokens(s));
    for (const Property& p : properties) text += GroupText(PropertyTokens(p));
    return text;
}

// Each "\n" gets a CR, even one that already has it, so convert a text once.
std::string WithCrLf(const std::string& text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

bool SaveBehaviourText(const std::string& path, const std::string& text, bool crlf)
{
    // Binary mode keeps the stream from translating line ends itself. A failed open leaves the
    // stream in error, so the flush below reports it too.
    std::ofstream out(path, std::ios::binary);
    out << (crlf ? WithCrLf(text) : text);
    return bool(out.flush());
}

}  // namespace bhv
