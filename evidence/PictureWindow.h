#pragma once

#include "ui/ThemeForm.h"

#include <QDialog>
#include <QStringList>
#include <functional>

class QLineEdit;
class QPushButton;

namespace ek {

class ItemImages;
class PictureView;

// What the picture window asks of a file dialog.
struct PictureFileRequest
{
    enum class Kind { Open, Save };
    Kind kind = Kind::Open;
    QString title;
    QString fileName; // proposed (Save)
    QStringList filters;
    QString defaultSuffix;
};
// Returns the chosen path, or empty when the user cancelled.
using PictureFileChooser = std::function<QString(const PictureFileRequest& request, QWidget* parent)>;
// Replaces the file dialogs of the picture window (tests); an empty function brings them back.
void setPictureFileChooser(PictureFileChooser chooser);

// The picture window (frmImage) on the current row of qryEvpImage: the picture, its description,
// and the commands to load, paste, remove, save and copy it. Changes stay pending in the row until
// "Save & Close" writes them or "Cancel Changes" drops them; those two buttons are the only way
// out, so that neither happens by accident. Without full access nothing can be changed.
class PictureWindow : public ThemeForm<QDialog>
{
    Q_OBJECT
public:
    PictureWindow(ItemImages& images, bool fullAccess, QWidget* parent = nullptr);

    PictureView* view() const { return m_view; }
    QLineEdit* descriptionEdit() const { return m_description; }
    QPushButton* loadButton() const { return m_load; }
    QPushButton* pasteButton() const { return m_paste; }
    QPushButton* removeButton() const { return m_remove; }
    QPushButton* saveToDiskButton() const { return m_saveToDisk; }
    QPushButton* copyButton() const { return m_copy; }
    QPushButton* saveAndCloseButton() const { return m_saveAndClose; }
    QPushButton* cancelButton() const { return m_cancel; }

    void loadPicture();
    void pastePicture();
    void removePicture();
    void savePictureToDisk();
    void copyPicture();
    void saveAndClose();
    void cancelChanges();

    // Esc and the window manager's close do nothing: the window closes through its two buttons.
    void reject() override;

private:
    void showStoredPicture();
    void updateButtons();
    void descriptionEdited();
    QString proposedFileName() const;

    ItemImages& m_images;
    bool m_fullAccess;
    PictureView* m_view;
    QLineEdit* m_description;
    QPushButton* m_load;
    QPushButton* m_paste;
    QPushButton* m_remove;
    QPushButton* m_saveToDisk;
    QPushButton* m_copy;
    QPushButton* m_saveAndClose;
    QPushButton* m_cancel;
};

} // namespace ek
