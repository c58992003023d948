/*
 * Tests, run once for each available database engine, that item pictures go into the database and
 * come back unchanged, that they can be replaced or cleared, and that broken or oversized files
 * are refused. They also check that descriptions are trimmed, upper-cased and limited to 50
 * characters, and that the list shows only the fixture's own item. Each test drives the fixture's
 * `images` object through openList, add or loadFromFile, save and closeList. It then checks the
 * Evp_Img table directly through storedBytes, storedRows and storedIsNull, so a passing test shows
 * what was really written.
 */
#include "db/Error.h"
#include "tests/evidence/ImageFixture.h"

using namespace ek;
using namespace ek::test;

namespace {

using ItemImagesTest = ImageFixture;

// The pictures go into the database and come back out byte for byte, whatever the engine's type for
// them (BLOB, BYTEA), and the file written from a stored picture is the file that was loaded.
TEST_P(ItemImagesTest, PicturesComeBackByteForByte)
{
    // The two files are of different kinds, so each one is looked up by its own description and
    // compared with its own bytes.
    const struct
    {
        const char* description;
        QByteArray bytes;
        const char* suffix;
    } files[] = {{"FRONT VIEW", jpeg, "jpg"}, {"SERIAL NUMBER", png, "png"}};
    images->openList();
    for (const auto& f : files) {
        images->add();
        // writeFile puts the bytes in a file named like "FRONT VIEW.jpg", and loadFromFile reads
        // that file into the row just added.
        images->loadFromFile(writeFile(QString::fromLatin1(f.description) + QStringLiteral(".") + QString::fromLatin1(f.suffix), f.bytes));
        ASSERT_EQ(images->save(QString::fromLatin1(f.description)), ItemImages::SaveResult::Saved);
    }
    images->closeList();
    for (const auto& f : files)
        EXPECT_EQ(storedBytes(QString::fromLatin1(f.description)), f.bytes) << f.description;

    // Read back through the module's own statement, written out under a name without a suffix.
    images->openList();
    // Exactly the two pictures saved above, since the table starts empty for the item.
    ASSERT_EQ(images->pictures().recordCount(), 2);
    for (const auto& f : files) {
        ASSERT_TRUE(images->pictures().locate(QStringLiteral("DESCRIPT"), QString::fromLatin1(f.description)));
        EXPECT_EQ(images->picture(), f.bytes);
        // The name given has no suffix; saveToFile returns the path it really wrote, which the
        // next line expects to end with the suffix of the picture's kind, e.g. "out-jpg" becomes
        // "out-jpg.jpg".
        const QString written = images->saveToFile(folder.filePath(QStringLiteral("out-") + QString::fromLatin1(f.suffix)));
        EXPECT_EQ(written, folder.filePath(QStringLiteral("out-") + QString::fromLatin1(f.suffix) + QStringLiteral(".") + QString::fromLatin1(f.suffix)));
        EXPECT_EQ(readFile(written), f.bytes);
    }
}

// A changed picture replaces the stored one whole, and a removed one leaves the column empty.
TEST_P(ItemImagesTest, ReplacingAndRemovingAPicture)
{
    storePicture(QStringLiteral("KNIFE"), jpeg);
    images->openList();
    // No add here: loading into the current stored row (KNIFE) moves the list to Edit, so the save
    // below updates that row instead of inserting a second one.
    images->loadFromFile(writeFile(QStringLiteral("knife.png"), png));
    EXPECT_EQ(images->pictures().state(), DataSetState::Edit);
    images->save(QStringLiteral("KNIFE"));
    EXPECT_EQ(storedBytes(QStringLiteral("KNIFE")), png);

    // removePicture clears only the row being edited; the save that follows is what writes the
    // null to the column.
    images->removePicture();
    EXPECT_FALSE(images->hasPicture());
    images->save(QStringLiteral("KNIFE"));
    EXPECT_TRUE(storedIsNull(QStringLiteral("KNIFE")));
}

// One way of spoiling a file, with the size limit it is loaded under.
struct BrokenFile
{
    const char* label;
    std::function<QByteArray(const QByteArray& jpeg)> bytes;
    qint64 limit;
};

// Two cases keep the default limit and spoil the content: two thirds of a JPEG, and plain text
// saved as .jpg. The third keeps the JPEG whole and only lowers the limit to 4096 bytes, so it is
// refused for its size alone.
const BrokenFile brokenFiles[] = {
    {"TruncatedJpeg", [](const QByteArray& j) { return j.left(j.size() * 2 / 3); }, picturefile::defaultMaxBytes},
    {"TextRenamedJpg", [](const QByteArray&) { return QByteArray("EVIDENCE LOG\nITEM 1: KNIFE\n"); }, picturefile::defaultMaxBytes},
    {"OverTheLimit", [](const QByteArray& j) { return j; }, 4096},
};

// A refused file leaves both the row being edited and the stored picture as they were.
TEST_P(ItemImagesTest, RefusedFilesWriteNothing)
{
    for (const BrokenFile& broken : brokenFiles) {
        SCOPED_TRACE(broken.label);
        // Each case starts from an empty table and one RING row, so the count of 1 at the end
        // shows that nothing was added.
        data->evidence().exec(QStringLiteral("DELETE FROM Evp_Img"));
        storePicture(QStringLiteral("RING"), jpeg);
        // The limit is set before loading, because the check is made when the file is read.
        images->setMaxFileBytes(broken.limit);
        images->openList();
        const QString path = writeFile(QStringLiteral("broken.jpg"), broken.bytes(jpeg));
        EXPECT_THROW(images->loadFromFile(path), Error);
        // Still in Browse means no edit was begun, and picture() still gives the stored bytes.
        EXPECT_EQ(images->pictures().state(), DataSetState::Browse);
        EXPECT_EQ(images->picture(), jpeg);

        // Nor is a new row given a picture.
        images->add();
        EXPECT_THROW(images->loadFromFile(path), Error);
        EXPECT_FALSE(images->hasPicture());
        // cancel drops the inserted row, so closeList has nothing to post.
        images->cancel();
        images->closeList();
        EXPECT_EQ(storedRows(), 1);
        EXPECT_EQ(storedBytes(QStringLiteral("RING")), jpeg);
    }
}

TEST_P(ItemImagesTest, DescriptionsAreStoredInUpperCaseAndNeverCut)
{
    images->openList();
    images->add();
    // Spaces alone count as blank; the save is refused without an exception and the row stays in
    // Insert, so the user can still correct it.
    EXPECT_EQ(images->save(QStringLiteral("   ")), ItemImages::SaveResult::DescriptionBlank);
    EXPECT_EQ(images->pictures().state(), DataSetState::Insert);

    // One character over the limit: the save throws Error with the exact message below instead of
    // storing a shortened description.
    const QString tooLong = QString(51, QLatin1Char('x'));
    try {
        images->save(tooLong);
        FAIL() << "a description of 51 characters was stored";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Image Description is too long: at most 50 characters are allowed."));
    }
    EXPECT_EQ(images->pictures().state(), DataSetState::Insert);
    EXPECT_EQ(storedRows(), 0);

    const QString longest = QString(50, QLatin1Char('y'));
    // The spaces around the 50 characters are trimmed before the length is counted, so 52
    // characters typed still fit; the stored value is the upper-case form.
    EXPECT_EQ(images->save(QStringLiteral(" ") + longest + QStringLiteral(" ")), ItemImages::SaveResult::Saved);
    EXPECT_EQ(data->evidence().scalar(QStringLiteral("SELECT DESCRIPT FROM Evp_Img")).toString(), longest.toUpper());
    // The new row belongs to the fixture's item, not to the number typed anywhere else.
    EXPECT_EQ(data->evidence().scalar(QStringLiteral("SELECT EVPNO FROM Evp_Img")).toString(), QString::fromLatin1(evpNo));
}

// Only this item's pictures are listed, by description.
TEST_P(ItemImagesTest, TheListHoldsTheItemsPicturesByDescription)
{
    storePicture(QStringLiteral("ZIPPER"), jpeg);
    storePicture(QStringLiteral("ARM"), png);
    // A row of another item, SO26EVP000002, which must not appear in this item's list.
    data->evidence().exec(QStringLiteral("INSERT INTO Evp_Img (UNIQUEKEY, EVPNO, DESCRIPT) VALUES (:K, 'SO26EVP000002', 'OTHER')"),
                          {{"K", newUniqueKey()}});
    images->openList();
    // Only the two rows of this item are listed, and ARM sorts before ZIPPER, so it is the current
    // row.
    ASSERT_EQ(images->pictures().recordCount(), 2);
    EXPECT_EQ(images->description(), QStringLiteral("ARM"));
    // The selected row (ARM) is deleted, which leaves ZIPPER and the other item's row: two rows.
    images->deleteSelected();
    images->closeList();
    EXPECT_EQ(storedRows(), 2);
    EXPECT_EQ(storedBytes(QStringLiteral("ZIPPER")), jpeg);
}

// Each test runs once for every engine from allEngines, named by engineParamName.
INSTANTIATE_TEST_SUITE_P(Engines, ItemImagesTest, ::testing::ValuesIn(allEngines()), engineParamName);

} // namespace
