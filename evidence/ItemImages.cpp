/*
 * Works on the picture rows of qryEvpImage for the item open in qryViewEvp, both held by
 * EvidenceModule. The item's number is read from qryViewEvp on each call, so openList must reopen
 * the list after the item changes. Changes go through beginChange, which puts the row into edit
 * only once. They are written by save or closeList, or dropped by cancel.
 */
#include "evidence/ItemImages.h"

#include "db/Error.h"
#include "db/SqlRoutines.h"
#include "db/WdMSQuery.h"
#include "evidence/EvidenceModule.h"

namespace ek {

namespace {

const QString evpNoField = QStringLiteral("EVPNO");
const QString imageField = QStringLiteral("IMAGE");
const QString descriptField = QStringLiteral("DESCRIPT");

} // namespace

const QString ItemImages::descriptionField = QStringLiteral("Image Description");

ItemImages::ItemImages(EvidenceModule& module, qint64 maxFileBytes) : m_module(module), m_maxFileBytes(maxFileBytes) {}

WdMSQuery& ItemImages::pictures() const
{
    return m_module.qryEvpImage();
}

// Returns empty when qryViewEvp is closed or has no current row; add refuses then, and openList
// opens the list on an empty number.
QString ItemImages::itemEvpNo() const
{
    const WdMSQuery& item = m_module.qryViewEvp();
    if (!item.isActive() || item.currentRow() < 0)
        return {};
    return item.text(evpNoField).trimmed();
}

void ItemImages::openList()
{
    sqlroutines::reopenWithParam(pictures(), QStringLiteral("EvpNo"), itemEvpNo());
}

void ItemImages::closeList()
{
    WdMSQuery& list = pictures();
    if (list.isActive() && list.isEditing())
        list.post();
    list.close();
}

bool ItemImages::hasSelected() const
{
    const WdMSQuery& list = pictures();
    return list.isActive() && list.currentRow() >= 0;
}

void ItemImages::add()
{
    const QString evpNo = itemEvpNo();
    if (evpNo.isEmpty())
        throw Error(QStringLiteral("There is no item to add a picture to."));
    WdMSQuery& list = pictures();
    list.append();
    list.setValue(evpNoField, evpNo);
}

void ItemImages::deleteSelected()
{
    if (!hasSelected())
        return;
    WdMSQuery& list = pictures();
    // The cancel comes first, so a pending insert or edit is dropped before the delete.
    list.cancel();
    list.deleteRecord();
}

QByteArray ItemImages::picture() const
{
    return hasSelected() ? pictures().value(imageField).toByteArray() : QByteArray();
}

QString ItemImages::pictureEvpNo() const
{
    return hasSelected() ? pictures().text(evpNoField).trimmed() : QString();
}

QString ItemImages::description() const
{
    return hasSelected() ? pictures().text(descriptField) : QString();
}

void ItemImages::beginChange()
{
    WdMSQuery& list = pictures();
    if (!list.isEditing())
        list.edit();
}

void ItemImages::loadFromFile(const QString& path)
{
    const QByteArray bytes = picturefile::read(path, m_maxFileBytes);
    beginChange();
    pictures().setValue(imageField, bytes);
}

void ItemImages::loadBytes(const QByteArray& bytes, const QString& source)
{
    picturefile::check(bytes, source, m_maxFileBytes);
    beginChange();
    pictures().setValue(imageField, bytes);
}

void ItemImages::removePicture()
{
    beginChange();
    // A null value of the byte-array type clears the column.
    pictures().setValue(imageField, QVariant(QMetaType(QMetaType::QByteArray)));
}

QString ItemImages::saveToFile(const QString& path) const
{
    const QByteArray bytes = picture();
    if (bytes.isEmpty())
        throw Error(QStringLiteral("There is no picture to save."));
    // withSuffix may change the name, so the returned path is the one actually written.
    const QString target = picturefile::withSuffix(path, bytes);
    picturefile::write(target, bytes);
    return target;
}

ItemImages::SaveResult ItemImages::save(const QString& description)
{
    // " knife " becomes "KNIFE", and a 51-character description is refused.
    const QString text = description.trimmed().toUpper();
    if (text.isEmpty())
        return SaveResult::DescriptionBlank;
    // Cutting a description short would store something the user did not write.
    if (text.size() > descriptionWidth)
        throw Error(QStringLiteral("%1 is too long: at most %2 characters are allowed.").arg(descriptionField).arg(descriptionWidth));
    WdMSQuery& list = pictures();
    // An unchanged description does not put the row into edit. The row is then written only if an
    // earlier step left it editing or inserting.
    if (text != this->description()) {
        beginChange();
        list.setValue(descriptField, text);
    }
    if (list.isEditing())
        list.post();
    return SaveResult::Saved;
}

void ItemImages::cancel()
{
    pictures().cancel();
}

} // namespace ek
