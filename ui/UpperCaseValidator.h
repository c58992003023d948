#pragma once

#include <QValidator>

namespace ek {

// Turns every letter typed into an edit into upper case, as the suite's login names and passwords
// are kept; it refuses nothing.
class UpperCaseValidator : public QValidator
{
    Q_OBJECT
  public:
    using QValidator::QValidator;
    State validate(QString& input, int& position) const override;
};

} // namespace ek
