/*
 * Builds error texts, appending the code only when it is positive.
 */
#include "inetplay/Errors.h"

namespace quro_ipd {

std::string ErrorMessage(const std::string& text, int32_t code)
{
    if (code < 1) return text;
    return text + " (Error code " + std::to_string(code) + ")";
}

}  // namespace quro_ipd
