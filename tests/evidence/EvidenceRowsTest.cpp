#include "db/RowReader.h"
#include "evidence/EvidenceRows.h"

#include <gtest/gtest.h>

using namespace ek;

// The text built from a date and the seconds of its day is the stored form of the same date-time, as
// a dataset writes it: seeded rows and rows the program writes compare equal.
TEST(EvidenceRows, StoredDateTimeIsTheStoredFormOfTheDateTime)
{
    const QDateTime moments[] = {QDateTime(QDate(2024, 1, 2), QTime(0, 0)), QDateTime(QDate(1899, 12, 30), QTime(23, 59, 59)),
                                 QDateTime(QDate(2026, 3, 9), QTime(7, 5, 3)), QDateTime(QDate(999, 7, 1), QTime(12, 0))};
    for (const QDateTime& at : moments)
        EXPECT_EQ(evidencerows::storedDateTime(at.date(), at.time().msecsSinceStartOfDay() / 1000), toStoredForm(at).toString())
            << at.toString(Qt::ISODate).toStdString();
}

TEST(EvidenceRows, ACustodyEntryRowHoldsTheEntryAsTheModuleStoresIt)
{
    CocEntry coc{QDate(2026, 3, 2), QTime(11, 45, 10, 500), QStringLiteral("JDOE"), QStringLiteral("RECEIVED"),
                 QStringLiteral("SHELF 4"), true, false, true};
    const evidencerows::CustodyEntryRow row = evidencerows::custodyEntryRow(QStringLiteral("K1"), QStringLiteral("SO26EVP000001"), coc);
    ASSERT_EQ(qsizetype(row.size()), evidencerows::custodyEntryColumns().size());
    const QVariantList expected{QStringLiteral("K1"),
                                QStringLiteral("SO26EVP000001"),
                                toStoredForm(cocStoredDate(coc.date)),
                                toStoredForm(cocStoredTime(QTime(11, 45, 10))),
                                QStringLiteral("JDOE"),
                                QStringLiteral("RECEIVED"),
                                QStringLiteral("SHELF 4"),
                                1,
                                0,
                                1};
    EXPECT_EQ(QVariantList(row.begin(), row.end()), expected);
}
