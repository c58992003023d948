/*
 * Tests the image list and the picture window on each engine, driving them through their buttons,
 * keys and clipboard. SetUp replaces the picture file chooser with a lambda. The lambda records
 * each request and answers with the path in chosenPath, so load and save-to-disk need no dialog.
 * ScriptedPrompter supplies the expected message boxes and their answers. Each test checks the
 * window state, the dataset state of the pictures and the rows read straight from Evp_Img.
 */
#include "evidence/EvidenceImageList.h"
#include "evidence/PictureView.h"
#include "evidence/PictureWindow.h"
#include "tests/evidence/ImageFixture.h"
#include "tests/support/ScriptedPrompter.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTableView>
#include <QTest>

using namespace ek;
using namespace ek::test;

namespace {

// The image windows over the item's pictures; file dialogs answer with the path a test gives.
class ImageWindows : public ImageFixture
{
protected:
    void SetUp() override
    {
        ImageFixture::SetUp();
        // A skipped test returns before installing the chooser, since the fixture then holds no
        // data.
        if (IsSkipped())
            return;
        // Each request is kept, so tests can check its kind and the suggested file name.
        setPictureFileChooser([this](const PictureFileRequest& request, QWidget*) {
            requests.push_back(request);
            return chosenPath;
        });
    }
    void TearDown() override
    {
        // The chooser is cleared before the fixture goes away because the lambda captures this.
        setPictureFileChooser({});
        ImageFixture::TearDown();
    }

    // The picture window on the current row, shown as the list shows it.
    std::unique_ptr<PictureWindow> pictureWindow(bool fullAccess = true)
    {
        auto window = std::make_unique<PictureWindow>(*images, fullAccess);
        // The window is shown so that isVisible reflects whether a button closed it.
        window->show();
        return window;
    }

    QString chosenPath;
    std::vector<PictureFileRequest> requests;
};

TEST_P(ImageWindows, AddingAPictureWithoutADescriptionKeepsTheWindowOpen)
{
    EvidenceImageList list(*images, true);
    EXPECT_EQ(list.windowTitle(), QStringLiteral("Evidence/Property Image List"));
    list.show();
    chosenPath = writeFile(QStringLiteral("scene.jpg"), jpeg);
    bool ran = false;
    // The runner stands in for opening the picture window from the list. It is called with the
    // rows already in Insert state.
    list.setPictureWindowRunner([&](ItemImages& rows, bool fullAccess, QWidget* parent) {
        ran = true;
        EXPECT_EQ(rows.pictures().state(), DataSetState::Insert);
        PictureWindow window(rows, fullAccess, parent);
        window.show();
        EXPECT_EQ(window.windowTitle(), QStringLiteral("Evidence/Property Image for SO26EVP000001"));
        window.loadButton()->click();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].kind, PictureFileRequest::Kind::Open);
        EXPECT_FALSE(window.view()->shownImage().isNull());

        ScriptedPrompter prompts;
        // Saving with a blank description must only inform the user: the window stays open and no
        // row is written.
        prompts.expectInformation(QStringLiteral("Description cannot be blank."));
        window.saveAndCloseButton()->click();
        EXPECT_TRUE(prompts.scriptDone());
        EXPECT_TRUE(window.isVisible());
        EXPECT_EQ(rows.pictures().state(), DataSetState::Insert);
        EXPECT_EQ(storedRows(), 0);

        QTest::keyClicks(window.descriptionEdit(), QStringLiteral("blood stain"));
        // The edit turns typed text into capitals, so the description is stored as BLOOD STAIN.
        EXPECT_EQ(window.descriptionEdit()->text(), QStringLiteral("BLOOD STAIN"));
        window.saveAndCloseButton()->click();
        EXPECT_FALSE(window.isVisible());
        EXPECT_EQ(window.result(), QDialog::Accepted);
    });
    list.addButton()->click();
    EXPECT_TRUE(ran);
    // After Accept, the loaded file's bytes are stored unchanged and the new row is the current
    // one in the grid.
    EXPECT_EQ(storedBytes(QStringLiteral("BLOOD STAIN")), jpeg);
    EXPECT_EQ(list.grid()->model()->rowCount(), 1);
    EXPECT_EQ(list.grid()->currentIndex().row(), 0);
}

TEST_P(ImageWindows, CancellingANewPictureLeavesNoRow)
{
    images->openList();
    images->add();
    chosenPath = writeFile(QStringLiteral("scene.png"), png);
    auto window = pictureWindow();
    window->loadButton()->click();
    window->descriptionEdit()->setText(QStringLiteral("TIRE TRACK"));
    // Cancel on a new row discards the insert, so neither the dataset nor the table keeps a row.
    window->cancelButton()->click();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(window->result(), QDialog::Rejected);
    EXPECT_EQ(images->pictures().recordCount(), 0);
    EXPECT_EQ(storedRows(), 0);
}

TEST_P(ImageWindows, RemovingThePictureAndCancellingKeepsTheOldPicture)
{
    storePicture(QStringLiteral("WALLET"), jpeg);
    images->openList();
    auto window = pictureWindow();
    ScriptedPrompter prompts;
    prompts.expectConfirm(PromptAnswer::Yes, QStringLiteral("Remove Displayed Image for SO26EVP000001?"));
    // Removing only clears the picture being edited. The buttons that need a picture are disabled.
    window->removeButton()->click();
    EXPECT_TRUE(prompts.scriptDone());
    EXPECT_TRUE(window->view()->shownImage().isNull());
    EXPECT_FALSE(window->removeButton()->isEnabled());
    EXPECT_FALSE(window->saveToDiskButton()->isEnabled());

    // Cancel brings back the stored picture and Browse state, so a removal takes effect only on
    // save.
    window->cancelButton()->click();
    EXPECT_EQ(images->picture(), jpeg);
    EXPECT_EQ(images->pictures().state(), DataSetState::Browse);
    EXPECT_EQ(storedBytes(QStringLiteral("WALLET")), jpeg);
}

TEST_P(ImageWindows, RemovingThePictureAnsweredNoChangesNothing)
{
    storePicture(QStringLiteral("WALLET"), jpeg);
    images->openList();
    auto window = pictureWindow();
    ScriptedPrompter prompts;
    prompts.expectConfirm(PromptAnswer::No, QStringLiteral("Remove Displayed Image for SO26EVP000001?"));
    window->removeButton()->click();
    // Answering No leaves the row in Browse and the picture shown.
    EXPECT_EQ(images->pictures().state(), DataSetState::Browse);
    EXPECT_FALSE(window->view()->shownImage().isNull());
}

// The two delete questions: only Yes to both deletes, and the first No asks nothing more.
struct DeleteCase
{
    // The label names the case in SCOPED_TRACE output.
    const char* label;
    // The answers are given in order, one for each question asked.
    std::vector<PromptAnswer> answers;
    bool deleted;
};

TEST_P(ImageWindows, DeletingAPictureTakesTwoYeses)
{
    // The cases share one stored row, so only the last case may delete it. If an earlier case
    // deleted it, the next ASSERT on the delete button would fail.
    const DeleteCase cases[] = {
        {"NoToTheFirst", {PromptAnswer::No}, false},
        {"NoToTheSecond", {PromptAnswer::Yes, PromptAnswer::No}, false},
        {"YesToBoth", {PromptAnswer::Yes, PromptAnswer::Yes}, true},
    };
    // The questions in the order they are asked; answer i is paired with question i.
    const QString questions[] = {QStringLiteral("DELETE IMAGE FOR SO26EVP000001?"), QStringLiteral("DELETE IMAGE... ARE YOU SURE???")};
    storePicture(QStringLiteral("SHOE PRINT"), png);
    for (const DeleteCase& c : cases) {
        SCOPED_TRACE(c.label);
        // A fresh list for each case, so its buttons start from the current table contents.
        EvidenceImageList list(*images, true);
        ASSERT_TRUE(list.deleteButton()->isEnabled());
        ScriptedPrompter prompts;
        // Only as many questions are scripted as there are answers, so after a No the second
        // question is not expected.
        for (std::size_t i = 0; i < c.answers.size(); ++i)
            prompts.expectConfirm(c.answers[i], questions[i]);
        list.deleteButton()->click();
        EXPECT_TRUE(prompts.scriptDone());
        EXPECT_EQ(storedRows(), c.deleted ? 0 : 1);
        // Button states are recomputed here. Once the row is deleted, View and Delete are
        // disabled.
        list.updateCommands();
        EXPECT_EQ(list.deleteButton()->isEnabled(), !c.deleted);
        EXPECT_EQ(list.viewButton()->isEnabled(), !c.deleted);
    }
}

// Limited access looks, saves to disk and copies; it changes nothing, through the buttons or
// through the commands called directly.
TEST_P(ImageWindows, LimitedAccessCanLookButNotChange)
{
    storePicture(QStringLiteral("CASING"), jpeg);
    EvidenceImageList list(*images, false);
    const EvidenceImageList::Permissions p = list.permissions();
    EXPECT_FALSE(p.add);
    EXPECT_TRUE(p.viewEdit);
    EXPECT_FALSE(p.remove);
    EXPECT_FALSE(list.addButton()->isEnabled());
    EXPECT_FALSE(list.deleteButton()->isEnabled());
    EXPECT_TRUE(list.viewButton()->isEnabled());
    // A prompter with nothing scripted, in place while the commands are called directly.
    ScriptedPrompter noQuestions;
    // Called directly instead of through the disabled buttons, these commands must still do
    // nothing without full access.
    list.addImage();
    list.deleteImage();
    EXPECT_EQ(images->pictures().recordCount(), 1);

    auto window = pictureWindow(false);
    EXPECT_FALSE(window->loadButton()->isEnabled());
    EXPECT_FALSE(window->pasteButton()->isEnabled());
    EXPECT_FALSE(window->removeButton()->isEnabled());
    EXPECT_TRUE(window->saveToDiskButton()->isEnabled());
    EXPECT_TRUE(window->copyButton()->isEnabled());
    EXPECT_TRUE(window->descriptionEdit()->isReadOnly());

    chosenPath = writeFile(QStringLiteral("other.png"), png);
    // The clipboard is emptied before the direct calls.
    QGuiApplication::clipboard()->clear();
    window->loadPicture();
    window->pastePicture();
    window->removePicture();
    // The load command asked for no file, because the access check comes first.
    EXPECT_TRUE(requests.empty());
    QTest::keyClicks(window->descriptionEdit(), QStringLiteral("changed"));
    // The read-only edit ignores typing, so the stored description stays.
    EXPECT_EQ(window->descriptionEdit()->text(), QStringLiteral("CASING"));
    EXPECT_EQ(images->pictures().state(), DataSetState::Browse);

    chosenPath = folder.filePath(QStringLiteral("copy.jpg"));
    window->saveToDiskButton()->click();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].kind, PictureFileRequest::Kind::Save);
    // The suggested name is the item number, then the description, then an extension matching the
    // stored JPEG.
    EXPECT_EQ(requests[0].fileName, QStringLiteral("SO26EVP000001 CASING.jpg"));
    EXPECT_EQ(readFile(chosenPath), jpeg);

    window->copyButton()->click();
    const QMimeData* copied = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(copied, nullptr);
    // The copy holds the stored bytes unchanged under their MIME type, along with the decoded
    // 320x240 image.
    EXPECT_EQ(copied->data(QStringLiteral("image/jpeg")), jpeg);
    EXPECT_EQ(qvariant_cast<QImage>(copied->imageData()).size(), QSize(320, 240));

    // Save and close is accepted under limited access and leaves the stored bytes as they were.
    window->saveAndCloseButton()->click();
    EXPECT_EQ(window->result(), QDialog::Accepted);
    EXPECT_EQ(storedBytes(QStringLiteral("CASING")), jpeg);
}

// A picture copied from one row and pasted into another is the same file.
TEST_P(ImageWindows, CopyAndPasteKeepThePictureUnchanged)
{
    storePicture(QStringLiteral("A ORIGINAL"), jpeg);
    images->openList();
    {
        auto window = pictureWindow();
        window->copyButton()->click();
        window->cancelButton()->click();
    }
    images->add();
    auto window = pictureWindow();
    window->pasteButton()->click();
    // A paste of copied file bytes stores those bytes as they are, not re-encoded.
    EXPECT_EQ(images->picture(), jpeg);
    window->descriptionEdit()->setText(QStringLiteral("B PASTED"));
    window->saveAndCloseButton()->click();
    EXPECT_EQ(storedBytes(QStringLiteral("B PASTED")), jpeg);

    // An image without its file (from another program) is stored without loss, as PNG.
    QImage drawn = noisePicture(40, 30);
    // This sets only an image, with no file bytes, so the paste has to encode it itself.
    QGuiApplication::clipboard()->setImage(drawn);
    images->add();
    auto third = pictureWindow();
    third->pasteButton()->click();
    EXPECT_EQ(picturefile::completeFormat(images->picture()), QByteArray("png"));
    // The decoded picture is converted to the RGB32 format the drawn picture uses before
    // comparing, so equality shows no pixel was lost.
    EXPECT_EQ(QImage::fromData(images->picture()).convertToFormat(QImage::Format_RGB32), drawn);
    third->cancelButton()->click();

    // The clipboard now holds text only, so the paste reports that there is no picture and leaves
    // the row without one.
    QGuiApplication::clipboard()->setText(QStringLiteral("no picture"));
    images->add();
    auto fourth = pictureWindow();
    ScriptedPrompter prompts;
    prompts.expectInformation(QStringLiteral("The clipboard holds no picture."));
    fourth->pasteButton()->click();
    EXPECT_FALSE(images->hasPicture());
    fourth->cancelButton()->click();
}

TEST_P(ImageWindows, ARefusedFileIsShownAndChangesNothing)
{
    storePicture(QStringLiteral("GLOVE"), jpeg);
    images->openList();
    // A 1000-byte limit, which the PNG written next exceeds, so loading it is refused.
    images->setMaxFileBytes(1000);
    auto window = pictureWindow();
    chosenPath = writeFile(QStringLiteral("large.png"), png);
    ScriptedPrompter prompts;
    prompts.expectError();
    window->loadButton()->click();
    ASSERT_EQ(prompts.prompts().size(), 1u);
    // The error names the refused file. The row stays in Browse with its old picture.
    EXPECT_TRUE(prompts.prompts()[0].text.contains(QStringLiteral("large.png")));
    EXPECT_EQ(images->pictures().state(), DataSetState::Browse);
    EXPECT_EQ(images->picture(), jpeg);
}

TEST_P(ImageWindows, ATooLongDescriptionIsRefusedNotCut)
{
    storePicture(QStringLiteral("GLOVE"), jpeg);
    images->openList();
    auto window = pictureWindow();
    // Sixty characters against a 50-character limit: saving is refused with an error, and the edit
    // keeps the full text.
    window->descriptionEdit()->setText(QString(60, QLatin1Char('A')));
    ScriptedPrompter prompts;
    prompts.expectError(QStringLiteral("Image Description is too long: at most 50 characters are allowed."));
    window->saveAndCloseButton()->click();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->descriptionEdit()->text().size(), 60);
    // The stored description is still the old one after the refused save.
    EXPECT_EQ(data->evidence().scalar(QStringLiteral("SELECT DESCRIPT FROM Evp_Img")).toString(), QStringLiteral("GLOVE"));
    window->cancelButton()->click();
}

// Only the two closing buttons close the picture window; Enter and double-click in the list open
// it and Esc closes the list, writing nothing that was not saved.
TEST_P(ImageWindows, Keyboard)
{
    storePicture(QStringLiteral("BAT"), jpeg);
    images->openList();
    {
        auto window = pictureWindow();
        // Neither Escape nor close() hides the window, and it has no title-bar close button; only
        // Cancel or Save & Close can close it.
        QTest::keyClick(window.get(), Qt::Key_Escape);
        EXPECT_TRUE(window->isVisible());
        window->close();
        EXPECT_TRUE(window->isVisible());
        EXPECT_FALSE(window->windowFlags().testFlag(Qt::WindowCloseButtonHint));
        window->cancelButton()->click();
    }

    EvidenceImageList list(*images, true);
    list.show();
    int opened = 0;
    list.setPictureWindowRunner([&](ItemImages&, bool, QWidget*) { ++opened; });
    // Return on the grid runs the picture window once.
    QTest::keyClick(list.grid(), Qt::Key_Return);
    EXPECT_EQ(opened, 1);
    const QRect cell = list.grid()->visualRect(list.grid()->model()->index(0, 0));
    // The single click selects the cell before the double-click opens it, bringing the count to
    // two.
    QTest::mouseClick(list.grid()->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(list.grid()->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(opened, 2);
    // Escape closes the list, and the pictures dataset is no longer active afterwards.
    QTest::keyClick(list.grid(), Qt::Key_Escape);
    EXPECT_FALSE(list.isVisible());
    EXPECT_FALSE(images->pictures().isActive());
}

TEST_P(ImageWindows, TheButtonsAreTheOnesTheUserKnows)
{
    EvidenceImageList list(*images, true);
    // The & marks each shortcut key; && shows a literal ampersand.
    EXPECT_EQ(list.addButton()->text(), QStringLiteral("&Add A New Image"));
    EXPECT_EQ(list.viewButton()->text(), QStringLiteral("&View/Edit Selected Image"));
    EXPECT_EQ(list.deleteButton()->text(), QStringLiteral("&Delete Selected Image"));
    EXPECT_EQ(list.closeButton()->text(), QStringLiteral("&Close"));
    EXPECT_EQ(list.grid()->model()->columnCount(), 1);
    EXPECT_EQ(list.grid()->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Description"));
    // Both buttons need a current picture row, and the item has none yet.
    EXPECT_FALSE(list.viewButton()->isEnabled()); // no picture yet
    EXPECT_FALSE(list.deleteButton()->isEnabled());

    // The row is added first so the window opens on a new picture. Cancel then discards it.
    images->add();
    PictureWindow window(*images, true);
    EXPECT_EQ(window.loadButton()->text(), QStringLiteral("&Load Picture from Disk"));
    EXPECT_EQ(window.pasteButton()->text(), QStringLiteral("&Paste Picture from Clipboard"));
    EXPECT_EQ(window.removeButton()->text(), QStringLiteral("&Remove Current Picture"));
    EXPECT_EQ(window.saveToDiskButton()->text(), QStringLiteral("&Save Picture to Disk"));
    EXPECT_EQ(window.copyButton()->text(), QStringLiteral("Copy Picture to Clip&board"));
    EXPECT_EQ(window.saveAndCloseButton()->text(), QStringLiteral("Save && &Close Picture Window"));
    EXPECT_EQ(window.cancelButton()->text(), QStringLiteral("Cancel C&hanges"));
    window.cancelButton()->click();
}

// Runs every test once for each engine from allEngines, named through engineParamName.
INSTANTIATE_TEST_SUITE_P(Engines, ImageWindows, ::testing::ValuesIn(allEngines()), engineParamName);

} // namespace
