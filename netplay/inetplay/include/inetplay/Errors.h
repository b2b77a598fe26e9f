#pragma once
// The failures of the internet-play library, thrown by value inside its threads
// and turned into one listener call each.
#include <cstdint>
#include <string>

namespace quro_ipd {

// A code below 1 leaves the text alone; a positive one is added as
// " (Error code <n>)".
std::string ErrorMessage(const std::string& text, int32_t code);

// A failure with its code and message; each user derives its own type, so that
// each catches only its own.
template <class Kind>
class CodedError {
public:
    explicit CodedError(const std::string& text, int32_t code = 0) : m_code(code), m_message(ErrorMessage(text, code))
    {
    }
    int32_t Code() const { return m_code; }
    const std::string& Message() const { return m_message; }

private:
    int32_t m_code;
    std::string m_message;
};

class GameServerE : public CodedError<GameServerE> {
public:
    using CodedError::CodedError;
};

class GameClientE : public CodedError<GameClientE> {
public:
    using CodedError::CodedError;
};

// A killable thread could not be created.
class KThreadE {};

namespace _internal {

class ListRetrE : public CodedError<ListRetrE> {
public:
    using CodedError::CodedError;
};

class UdpCreationE {};

}  // namespace _internal

}  // namespace quro_ipd
