#pragma once

#include <QImage>
#include <QString>

namespace ek {

// What the suite's shared windows and reports ask about the agency the workstation works for.
class PrimaryAgencyInfoProvider
{
public:
    virtual ~PrimaryAgencyInfoProvider() = default;

    // The agency's logo; a null image when there is none.
    virtual QImage logoAsJpeg() = 0;
    virtual QString agencyName() = 0;
};

} // namespace ek
