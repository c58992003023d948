/*
 * Sets up one item's pictures on one database engine and gives tests helpers to check what was
 * really stored. SetUp skips the test when the engine is unavailable. Otherwise it seeds the item,
 * logs a module in, opens qryViewEvp on that item number, builds ItemImages over the module and
 * encodes one JPEG and one PNG. TearDown resets images, module and data in that order, since
 * ItemImages is built from the module and the module from the databases' connection strings. The
 * helpers write and read files in a temporary folder and query Evp_Img directly, apart from the
 * module.
 */
#pragma once

#include "db/WdMSQuery.h"
#include "evidence/ItemImages.h"
#include "tests/evidence/EvidenceFixture.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace ek::test {

// A picture with the grain of a photograph, so that its JPEG form is not trivially small.
inline QImage noisePicture(int width, int height, quint32 seed = 7)
{
    QImage picture(width, height, QImage::Format_RGB32);
    // A fixed seed gives the same pixels on every run. Tests can then compare stored bytes with
    // the bytes encoded in SetUp.
    QRandomGenerator random(seed);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int grain = int(random.bounded(64u));
            // Red rises with x, green with y, and the same grain is added to both. For example,
            // with width 320, x=160 and grain 10, red is 160*255/320 + 10 = 137. The mask wraps
            // overflow, so 254 + 63 = 317 becomes 61. Blue is at most 63*3 = 189.
            line[x] = qRgb((x * 255 / width + grain) & 0xFF, (y * 255 / height + grain) & 0xFF, (grain * 3) & 0xFF);
        }
    }
    return picture;
}

inline QByteArray encoded(const QImage& picture, const char* format, bool progressive = false)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setProgressiveScanWrite(progressive);
    // A failed write only records a test failure, so the caller still gets the bytes, which may be
    // empty.
    EXPECT_TRUE(writer.write(picture)) << writer.errorString().toStdString();
    return bytes;
}

// A 6x4 GIF as a GIF encoder writes it (Qt reads GIF but cannot write it).
inline QByteArray tinyGif()
{
    return QByteArray::fromHex("47494638396106000400f10000ff0000aa00555500aa0000ff21f90400000000002c0000000006000400000207841fa9c23d0f0b003b");
}

// The pictures of one item (SO26EVP000001, open in qryViewEvp) on one engine, and files to load.
class ImageFixture : public ::testing::TestWithParam<Engine>
{
protected:
    // The same item number is seeded, used as the query parameter and written into every stored
    // picture row.
    static constexpr const char* evpNo = "SO26EVP000001";

    void SetUp() override
    {
        EK_SKIP_UNLESS_ENGINE_AVAILABLE(GetParam());
        data = std::make_unique<EvidenceDatabases>(GetParam());
        data->addItem(QString::fromLatin1(evpNo));
        module = std::make_unique<EvidenceModule>(data->connectionStrings());
        module->applyLogin(QStringLiteral("JDOE"), QStringLiteral("SO"));
        WdMSQuery& item = module->qryViewEvp();
        // The parameter must be set before open so that the query selects this item.
        item.paramByName(QStringLiteral("EvpNo")).value = QString::fromLatin1(evpNo);
        item.open();
        images = std::make_unique<ItemImages>(*module);
        jpeg = encoded(noisePicture(320, 240), "jpeg");
        png = encoded(noisePicture(200, 150, 11), "png");
    }
    void TearDown() override
    {
        images.reset();
        module.reset();
        data.reset();
    }

    // The path is returned even if the file could not be opened; the failure only shows as a test
    // failure.
    QString writeFile(const QString& name, const QByteArray& bytes) const
    {
        const QString path = folder.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    static QByteArray readFile(const QString& path)
    {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        return file.readAll();
    }

    // A picture row written straight into the table.
    void storePicture(const QString& description, const QByteArray& bytes)
    {
        // Each row gets a fresh unique key, so one test can store several pictures under the same
        // item.
        data->evidence().exec(QStringLiteral("INSERT INTO Evp_Img (UNIQUEKEY, EVPNO, IMAGE, DESCRIPT) VALUES (:K, :N, :I, :D)"),
                              {{"K", newUniqueKey()}, {"N", QString::fromLatin1(evpNo)}, {"I", bytes}, {"D", description}});
    }
    int storedRows()
    {
        return data->evidence().scalar(QStringLiteral("SELECT COUNT(*) FROM Evp_Img")).toInt();
    }
    // The stored bytes of the picture with this description, read apart from the module's statements.
    QByteArray storedBytes(const QString& description)
    {
        // A separate query on the evidence connection, so the result does not depend on the
        // module's own datasets.
        WdMSQuery q(&data->evidence(), {QStringLiteral("SELECT IMAGE FROM Evp_Img WHERE DESCRIPT = :D")});
        q.paramByName(QStringLiteral("D")).value = description;
        q.open();
        EXPECT_EQ(q.recordCount(), 1) << description.toStdString();
        // If the description does not match exactly one row, the expectation fails and an empty
        // array is returned.
        return q.recordCount() == 1 ? q.value(QStringLiteral("IMAGE")).toByteArray() : QByteArray();
    }
    bool storedIsNull(const QString& description)
    {
        // True only if exactly one row with this description has a NULL image.
        return data->evidence()
                   .scalar(QStringLiteral("SELECT COUNT(*) FROM Evp_Img WHERE DESCRIPT = :D AND IMAGE IS NULL"), {{"D", description}})
                   .toInt()
               == 1;
    }

    // Declared first, so the folder and the files written into it outlive the other members.
    QTemporaryDir folder;
    std::unique_ptr<EvidenceDatabases> data;
    std::unique_ptr<EvidenceModule> module;
    std::unique_ptr<ItemImages> images;
    QByteArray jpeg;
    QByteArray png;
};

} // namespace ek::test
