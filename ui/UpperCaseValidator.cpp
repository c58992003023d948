/*
 * Upper-cases the edit's text on each check and always accepts it.
 */
#include "ui/UpperCaseValidator.h"

namespace ek {

QValidator::State UpperCaseValidator::validate(QString& input, int& position) const
{
    input = input.toUpper();
    position = std::min(position, int(input.size()));
    return Acceptable;
}

} // namespace ek
