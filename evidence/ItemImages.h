#pragma once

#include "evidence/PictureFile.h"

#include <QByteArray>
#include <QString>

namespace ek {

class EvidenceModule;
class WdMSQuery;

// The pictures of the item in qryViewEvp, as rows of qryEvpImage (key, EVPNO, IMAGE, DESCRIPT), and
// the steps the image windows take on them. A picture row is in insert state from add() until it is
// saved or cancelled, in edit state from its first change until the same. Pictures are stored as
// their files hold them (see PictureFile). Nothing here asks or shows anything.
class ItemImages
{
public:
    static constexpr int descriptionWidth = 50;
    static const QString descriptionField; // the field's name as the user knows it

    explicit ItemImages(EvidenceModule& module, qint64 maxFileBytes = picturefile::defaultMaxBytes);

    WdMSQuery& pictures() const;
    // The property number of the item in qryViewEvp, trimmed.
    QString itemEvpNo() const;
    qint64 maxFileBytes() const { return m_maxFileBytes; }
    void setMaxFileBytes(qint64 bytes) { m_maxFileBytes = bytes; }

    // --- the list
    // Reopens qryEvpImage on the item's pictures.
    void openList();
    // Writes a pending change of the picture row, then closes the list. When writing fails the list
    // stays open with the change, and the error is raised.
    void closeList();
    bool hasSelected() const;
    // A new picture row of the item, in insert state. Raises Error when qryViewEvp holds no item.
    void add();
    // Deletes the selected picture, dropping any pending change of it first.
    void deleteSelected();

    // --- the current picture row
    QByteArray picture() const;
    bool hasPicture() const { return !picture().isEmpty(); }
    // The property number the row belongs to, trimmed.
    QString pictureEvpNo() const;
    QString description() const;
    // Puts the row into edit when it is not being edited or inserted; raises WdDbLockError when
    // another workstation holds it.
    void beginChange();
    // Stores the picture file's bytes unchanged. Raises Error naming the file when it is refused
    // (see picturefile::read); the row is then left as it was.
    void loadFromFile(const QString& path);
    // The same for a picture's bytes from elsewhere; `source` names it in a refusal.
    void loadBytes(const QByteArray& bytes, const QString& source);
    void removePicture();
    // Writes the stored bytes unchanged to `path`, with the picture's suffix added when the name has
    // another; the path written. Raises Error when there is no picture or it cannot be written.
    QString saveToFile(const QString& path) const;

    // --- finishing the row
    enum class SaveResult { Saved, DescriptionBlank };
    // Stores the description (in upper case, blanks around it removed) and writes the row when it was
    // changed. A blank description writes nothing. Raises Error, writing nothing, for a description
    // longer than its column; database errors pass with the row still pending.
    SaveResult save(const QString& description);
    // Drops the pending change; a new row goes away.
    void cancel();

private:
    EvidenceModule& m_module;
    qint64 m_maxFileBytes;
};

} // namespace ek
