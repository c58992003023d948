/*
 * Tests the picture-file helpers on pictures encoded by the fixture. It covers completeFormat and
 * suffixFor over whole, cut and non-picture byte strings, and read's refusals, whose messages must
 * name the native path and a reason. It also checks read at exactly its size limit, the suffix
 * withSuffix adds, that write copies bytes unchanged and throws on a missing folder, and that
 * fitted shrinks pictures. Each parameterised suite names its cases by label through PrintTo and
 * the instantiation's name lambda.
 */
#include "db/Error.h"
#include "evidence/PictureFile.h"
#include "tests/evidence/ImageFixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ek;
using namespace ek::test;

namespace {

// One byte string under test, with what completeFormat and suffixFor must return for it.
struct Sample
{
    const char* label;
    std::function<QByteArray()> bytes;
    const char* format; // empty: refused
    // Cut pictures whose header survives still expect their suffix; only the text and empty
    // samples expect none.
    const char* suffix;
};

// Lets gtest print the label instead of the struct's raw bytes when a case fails.
void PrintTo(const Sample& s, std::ostream* os)
{
    *os << s.label;
}

// A 160x120 noise JPEG that several cases cut or extend.
QByteArray sampleJpeg()
{
    return encoded(noisePicture(160, 120), "jpeg");
}

// Bytes after a complete JPEG are accepted, while every cut is refused: half, the last two bytes,
// all but the first 300 bytes, or three quarters of a progressive one.
const Sample samples[] = {
    {"Jpeg", sampleJpeg, "jpeg", "jpg"},
    {"ProgressiveJpeg", [] { return encoded(noisePicture(160, 120), "jpeg", true); }, "jpeg", "jpg"},
    {"JpegWithDataAfterItsEnd", [] { return sampleJpeg() + QByteArray(16, '\0'); }, "jpeg", "jpg"},
    {"Png", [] { return encoded(noisePicture(90, 60), "png"); }, "png", "png"},
    {"Bmp", [] { return encoded(noisePicture(30, 20), "bmp"); }, "bmp", "bmp"},
    {"Gif", tinyGif, "gif", "gif"},
    {"JpegCutInHalf", [] { const QByteArray b = sampleJpeg(); return b.left(b.size() / 2); }, "", "jpg"},
    {"JpegWithoutItsEndMarker", [] { return sampleJpeg().chopped(2); }, "", "jpg"},
    {"JpegHeadersOnly", [] { return sampleJpeg().left(300); }, "", "jpg"},
    {"ProgressiveJpegCut", [] { const QByteArray b = encoded(noisePicture(160, 120), "jpeg", true); return b.left(b.size() * 3 / 4); }, "", "jpg"},
    {"PngCut", [] { const QByteArray b = encoded(noisePicture(90, 60), "png"); return b.left(b.size() * 3 / 4); }, "", "png"},
    {"BmpCut", [] { const QByteArray b = encoded(noisePicture(30, 20), "bmp"); return b.left(b.size() - 10); }, "", "bmp"},
    {"GifWithoutTrailer", [] { return tinyGif().chopped(1); }, "", "gif"},
    {"Text", [] { return QByteArray("This is the officer's report, not a picture.\n"); }, "", ""},
    {"Empty", [] { return QByteArray(); }, "", ""},
};

class PictureSample : public ::testing::TestWithParam<Sample>
{
};

TEST_P(PictureSample, IsStoredOnlyWhenCompleteAndKeepsItsSuffix)
{
    const Sample& s = GetParam();
    const QByteArray bytes = s.bytes();
    EXPECT_EQ(picturefile::completeFormat(bytes), QByteArray(s.format));
    EXPECT_EQ(picturefile::suffixFor(bytes), QString::fromLatin1(s.suffix));
}

// The lambda turns each label into the test's name, so labels must be unique identifiers gtest
// accepts.
INSTANTIATE_TEST_SUITE_P(Formats, PictureSample, ::testing::ValuesIn(samples),
                         [](const ::testing::TestParamInfo<Sample>& info) { return std::string(info.param.label); });

// What the user is told for each refused file: the file's name and why.
struct Refusal
{
    const char* label;
    const char* fileName;
    std::function<QByteArray()> bytes;
    // Byte limit passed to read; OverTheLimit uses 1000, and its reason must quote that number.
    qint64 limit;
    const char* reason;
};

void PrintTo(const Refusal& r, std::ostream* os)
{
    *os << r.label;
}

const Refusal refusals[] = {
    {"Truncated", "scene.jpg", [] { const QByteArray b = sampleJpeg(); return b.left(b.size() * 2 / 3); }, picturefile::defaultMaxBytes,
     "is damaged or incomplete"},
    {"TextNamedJpg", "report.jpg", [] { return QByteArray("NOT A PICTURE\n"); }, picturefile::defaultMaxBytes,
     "is not a picture in a format this program can read"},
    {"OverTheLimit", "big.jpg", sampleJpeg, 1000, "pictures larger than 1000 bytes cannot be stored"},
};

class PictureRefusal : public ::testing::TestWithParam<Refusal>
{
};

TEST_P(PictureRefusal, NamesTheFileAndTheReason)
{
    const Refusal& r = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath(QString::fromLatin1(r.fileName));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(r.bytes());
    file.close();
    try {
        picturefile::read(path, r.limit);
        // Reached only if read returns instead of throwing.
        FAIL() << "the file was accepted";
    } catch (const Error& e) {
        // The message must carry the path in native separators, not the form QTemporaryDir
        // produced.
        EXPECT_TRUE(e.message().contains(QDir::toNativeSeparators(path))) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(QString::fromLatin1(r.reason))) << e.message().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Files, PictureRefusal, ::testing::ValuesIn(refusals),
                         [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.label); });

TEST(PictureFile, AMissingFileIsRefusedByName)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("gone.jpg"));
    try {
        // Uses read's default limit; the file was never written.
        picturefile::read(path);
        FAIL() << "a missing file was read";
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("The file ") + QDir::toNativeSeparators(path) + QStringLiteral(" cannot be read")))
            << e.message().toStdString();
    }
}

TEST(PictureFile, AFileAtTheLimitIsReadUnchanged)
{
    QTemporaryDir dir;
    const QByteArray bytes = sampleJpeg();
    const QString path = dir.filePath(QStringLiteral("exact.jpg"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    // A limit equal to the file's size is accepted, so the limit is inclusive.
    EXPECT_EQ(picturefile::read(path, bytes.size()), bytes);
}

struct SuffixCase
{
    const char* chosen;
    const char* written;
};

TEST(PictureFile, TheSavedFileCarriesThePicturesSuffix)
{
    const QByteArray jpeg = sampleJpeg();
    // Any JPEG suffix is kept whatever its case; a missing or foreign suffix gets ".jpg" appended,
    // and spaces in the name stay.
    const SuffixCase cases[] = {
        {"/tmp/a.jpg", "/tmp/a.jpg"}, {"/tmp/a.JPG", "/tmp/a.JPG"},       {"/tmp/a.jpeg", "/tmp/a.jpeg"},
        {"/tmp/a", "/tmp/a.jpg"},     {"/tmp/a.png", "/tmp/a.png.jpg"},  {"/tmp/front view", "/tmp/front view.jpg"},
    };
    for (const SuffixCase& c : cases)
        EXPECT_EQ(picturefile::withSuffix(QString::fromLatin1(c.chosen), jpeg), QString::fromLatin1(c.written)) << c.chosen;
}

TEST(PictureFile, WritingDoesNotTouchTheBytes)
{
    QTemporaryDir dir;
    const QByteArray bytes = sampleJpeg();
    const QString path = dir.filePath(QStringLiteral("out.jpg"));
    picturefile::write(path, bytes);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), bytes);
    // The folder is not created; the write throws Error.
    EXPECT_THROW(picturefile::write(dir.filePath(QStringLiteral("no/such/folder/out.jpg")), bytes), Error);
}

TEST(PictureFile, ThePictureIsShrunkToFitAndNeverBlownUp)
{
    const QByteArray wide = encoded(noisePicture(1600, 900), "jpeg");
    const QImage fitted = picturefile::fitted(wide, QSize(400, 400));
    // 1600x900 into 400x400 scales by a quarter, keeping the aspect ratio: 400x225.
    EXPECT_EQ(fitted.size(), QSize(400, 225));
    const QImage small = picturefile::fitted(encoded(noisePicture(120, 90), "png"), QSize(400, 400));
    // A picture smaller than the box keeps its size.
    EXPECT_EQ(small.size(), QSize(120, 90));
    // Bytes that are no picture give a null image rather than an exception.
    EXPECT_TRUE(picturefile::fitted(QByteArray("nothing"), QSize(400, 400)).isNull());
}

} // namespace
