#pragma once

#include "search/FilterDates.h"

#include <QLocale>

namespace ek::test {

// The workstation's date format for the life of a test: dates are shown, typed and read as under
// `locale`; the previous one comes back afterwards.
class DateLocaleScope
{
  public:
    explicit DateLocaleScope(const QLocale& locale) : m_previous(filterdates::locale())
    {
        filterdates::setLocale(locale);
    }
    ~DateLocaleScope() { filterdates::setLocale(m_previous); }
    DateLocaleScope(const DateLocaleScope&) = delete;
    DateLocaleScope& operator=(const DateLocaleScope&) = delete;

  private:
    QLocale m_previous;
};

} // namespace ek::test
