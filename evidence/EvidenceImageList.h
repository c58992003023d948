#pragma once

#include "ui/ThemeForm.h"

#include <QDialog>
#include <functional>

class QPushButton;
class QTableView;
class QTimer;

namespace ek {

class DataSetModel;
class GridRowLink;
class EvidenceModule;
class ItemImages;

// The record view's "View/Edit Image" command: the image list of the item that qryViewEvp holds,
// shown modally, from which the picture window adds, shows and changes the item's pictures.
// `fullAccess` is the user's full access to evidence records; without it pictures can be looked at,
// saved to disk and copied, and nothing can be changed. The largest picture file that may be stored
// is the shared setting Evidence/MaxPictureFileMB (20 MB when it is not set). Errors are shown here,
// nothing is raised.
void showEvidenceImages(EvidenceModule& module, bool fullAccess, QWidget* parent = nullptr);

// The largest picture file in bytes, from the shared settings of the program's configuration module;
// the default when there is no module or the setting is missing, not a number or not positive.
qint64 configuredPictureFileLimit();

// The image list window (frmEvImageList): the item's pictures by description, and the commands to
// add, open and delete them. Opening it opens qryEvpImage on the item; closing it writes a pending
// change of the picture row and closes the list.
class EvidenceImageList : public ThemeForm<QDialog>
{
    Q_OBJECT
public:
    // Raises DbError when the list cannot be opened.
    EvidenceImageList(ItemImages& images, bool fullAccess, QWidget* parent = nullptr);
    ~EvidenceImageList() override;

    struct Permissions
    {
        bool add = false;
        bool viewEdit = false;
        bool remove = false;
    };
    // What the user may do now; the buttons follow it whenever the program is idle.
    Permissions permissions() const;
    void updateCommands();

    // Shows the picture window on the current picture row and returns when it has closed. Tests
    // replace it to drive the window without a modal loop.
    using PictureWindowRunner = std::function<void(ItemImages& images, bool fullAccess, QWidget* parent)>;
    void setPictureWindowRunner(PictureWindowRunner runner) { m_runPictureWindow = std::move(runner); }

    void addImage();
    void viewImage();
    void deleteImage();

    QTableView* grid() const { return m_grid; }
    QPushButton* addButton() const { return m_add; }
    QPushButton* viewButton() const { return m_view; }
    QPushButton* deleteButton() const { return m_delete; }
    QPushButton* closeButton() const { return m_close; }

    // Writes a pending change before closing; when that fails the window stays open.
    void done(int result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void scheduleCommandUpdate();

    ItemImages& m_images;
    bool m_fullAccess;
    PictureWindowRunner m_runPictureWindow;
    DataSetModel* m_model;
    QTableView* m_grid;
    QPushButton* m_add;
    QPushButton* m_view;
    QPushButton* m_delete;
    QPushButton* m_close;
    QTimer* m_commandTimer;
    GridRowLink* m_link = nullptr;
};

} // namespace ek
