/*
 * Checks that ReportLayout::validate refuses each broken layout with its own message and accepts a
 * valid label sheet. Each Broken case starts from labelSheet, applies its breakIt change, and
 * expects an ek::Error whose message equals the case's. labelSheet is a 215.9 × 279.4 mm page of
 * 66.7 × 25.4 mm labels with only a detail band.
 */
#include "reports/ReportLayout.h"
#include "db/Error.h"
#include "tests/support/Printers.h"

#include <functional>
#include <gtest/gtest.h>

using namespace ek::reports;

namespace {

ReportLayout labelSheet()
{
    ReportLayout layout;
    layout.pageSizeMm = {215.9, 279.4};
    layout.marginsMm = {4.8, 12.7, 4.8, 12.7};
    layout.labels = LabelStock{66.7, 25.4, 3, 10, 3.0, 0, 1};
    layout.band(BandKind::Detail, 25.4);
    return layout;
}

struct Broken
{
    const char* name;
    // Changes a valid sheet in one way, so that each case tests a single rule.
    std::function<void(ReportLayout&)> breakIt;
    QString message;
};

// Lets gtest show the case by its short name.
void PrintTo(const Broken& b, std::ostream* os)
{
    *os << b.name;
}

class BrokenLayout : public testing::TestWithParam<Broken>
{
};

TEST_P(BrokenLayout, IsRefusedWithAReason)
{
    ReportLayout layout = labelSheet();
    GetParam().breakIt(layout);
    try {
        layout.validate();
        // Reached only when validate returns without throwing.
        FAIL() << "accepted";
    } catch (const ek::Error& error) {
        EXPECT_EQ(error.message(), GetParam().message);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenLayout,
    testing::Values(
        Broken{"FirstLabelZero", [](ReportLayout& l) { l.labels->firstLabel = 0; },
               QStringLiteral("The first label must be between 1 and 30.")},
        Broken{"FirstLabelPastTheSheet", [](ReportLayout& l) { l.labels->firstLabel = 31; },
               QStringLiteral("The first label must be between 1 and 30.")},
        Broken{"LabelsWiderThanTheSheet", [](ReportLayout& l) { l.labels->columns = 4; },
               QStringLiteral("The labels do not fit on the sheet.")},
        Broken{"NoColumns", [](ReportLayout& l) { l.labels->columns = 0; },
               QStringLiteral("The label stock needs at least one label of a positive size.")},
        Broken{"PageHeaderOnLabels", [](ReportLayout& l) { l.band(BandKind::PageHeader, 5); },
               QStringLiteral("A label layout prints its detail band only.")},
        Broken{"MarginsEatThePage", [](ReportLayout& l) { l.marginsMm = {110, 0, 110, 0}; },
               QStringLiteral("The page leaves no room to print within its margins.")},
        Broken{"DetailTallerThanThePage",
               [](ReportLayout& l) {
                   // Removing the label stock makes the layout an ordinary report, so the
                   // band-height rules apply instead of the label rules.
                   l.labels.reset();
                   l.band(BandKind::PageFooter, 10);
                   // Together with the 10 mm footer, a 250 mm detail band cannot fit in the 279.4
                   // − 2 × 12.7 = 254 mm of the page.
                   l.band(BandKind::Detail, 250);
               },
               QStringLiteral("A band of the report is taller than the room on a page.")},
        Broken{"NoDetail",
               [](ReportLayout& l) {
                   l.labels.reset();
                   // With no bands at all, validate reports the detail band as having no height.
                   l.bands.clear();
               },
               QStringLiteral("The detail band of the report has no height.")}),
    [](const testing::TestParamInfo<Broken>& info) { return std::string(info.param.name); });

TEST(ReportLayout, SheetOfThirtyFits)
{
    // The unchanged sheet must pass, so each broken case fails only through its own change.
    EXPECT_NO_THROW(labelSheet().validate());
}

} // namespace
