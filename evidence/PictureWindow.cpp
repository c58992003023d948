/*
 * A dialog over one ItemImages row: each command acts on the row through m_images, then
 * showStoredPicture reloads the view from the stored bytes and sets which buttons are enabled.
 * File dialogs go through fileDialog, which uses the chooser installed by setPictureFileChooser
 * when there is one and a QFileDialog otherwise. Paste prefers the clipboard's own encoded bytes,
 * then a single local file, then the clipboard image saved as PNG. Copy puts both a decoded image
 * and the original bytes under their MIME type, so a paste here stores the same file again. The
 * window closes only through saveAndClose or cancelChanges.
 */
#include "evidence/PictureWindow.h"

#include "db/Prompter.h"
#include "evidence/ItemImages.h"
#include "evidence/PictureFile.h"
#include "evidence/PictureView.h"
#include "ui/CommandFailures.h"
#include "ui/UpperCaseValidator.h"

#include <QBuffer>
#include <QClipboard>
#include <QFileDialog>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QRegularExpression>
#include <QUrl>
#include <QVBoxLayout>

namespace ek {

namespace {

// The chooser is a function-local static, built on first use; while it is empty, the real file
// dialog is shown.
PictureFileChooser& installedChooser()
{
    static PictureFileChooser chooser;
    return chooser;
}

// The request's kind sets both modes: Save accepts a new name, Open needs an existing file. An
// empty string means the user cancelled or chose nothing.
QString fileDialog(const PictureFileRequest& request, QWidget* parent)
{
    if (installedChooser())
        return installedChooser()(request, parent);
    // QFileDialog takes all filters as one string, separated by ";;".
    QFileDialog dialog(parent, request.title, request.fileName, request.filters.join(QStringLiteral(";;")));
    dialog.setAcceptMode(request.kind == PictureFileRequest::Kind::Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(request.kind == PictureFileRequest::Kind::Save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(request.defaultSuffix);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

// The format comes from QImageReader looking at the content, not from a file name, so PNG bytes
// give "image/png". It is empty when no image plugin knows the bytes.
QString mimeTypeOf(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    const QByteArray format = QImageReader(&buffer).format();
    return format.isEmpty() ? QString() : QStringLiteral("image/") + QString::fromLatin1(format);
}

// What a paste stores: the picture's own encoded bytes when the clipboard offers them (a picture
// copied from this program or a viewer comes back unchanged), else a copied picture file, else the
// clipboard's image encoded without loss as PNG. Empty when the clipboard holds no picture.
struct ClipboardPicture
{
    QByteArray bytes;
    QString file;
};

ClipboardPicture clipboardPicture()
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data)
        return {};
    // JPEG and PNG are tried first, then any other image/ type the clipboard offers, each only
    // once.
    QStringList encoded{QStringLiteral("image/jpeg"), QStringLiteral("image/png")};
    for (const QString& type : data->formats())
        if (type.startsWith(QLatin1String("image/")) && !encoded.contains(type))
            encoded << type;
    for (const QString& type : std::as_const(encoded)) {
        if (!data->hasFormat(type))
            continue;
        const QByteArray bytes = data->data(type);
        // The first offered type whose data is a complete picture wins; a cut-short or unreadable
        // one falls through to the next type.
        if (!picturefile::completeFormat(bytes).isEmpty())
            return {bytes, {}};
    }
    const QList<QUrl> urls = data->urls();
    // Only a single local file is taken. Several URLs or a remote one fall through to the
    // clipboard image.
    if (urls.size() == 1 && urls.constFirst().isLocalFile())
        return {{}, urls.constFirst().toLocalFile()};
    if (data->hasImage()) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        // If the PNG encoding fails, the result is empty, as if the clipboard held no picture.
        if (qvariant_cast<QImage>(data->imageData()).save(&buffer, "PNG"))
            return {bytes, {}};
    }
    return {};
}

} // namespace

void setPictureFileChooser(PictureFileChooser chooser)
{
    // Assigning an empty function brings the QFileDialog path back.
    installedChooser() = std::move(chooser);
}


PictureWindow::PictureWindow(ItemImages& images, bool fullAccess, QWidget* parent)
    : ThemeForm<QDialog>(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_images(images),
      m_fullAccess(fullAccess)
{
    setObjectName(QStringLiteral("frmImage"));
    setWindowTitle(QStringLiteral("Evidence/Property Image for ") + images.itemEvpNo());

    m_view = new PictureView(this);
    m_description = new QLineEdit(this);
    m_description->setObjectName(QStringLiteral("edtDescription"));
    m_description->setValidator(new UpperCaseValidator(m_description));
    // Without full access the description can be read but not edited; the buttons are limited in
    // updateButtons.
    m_description->setReadOnly(!fullAccess);
    m_description->setText(images.description());
    auto* descriptionLabel = new QLabel(QStringLiteral("Image Description"), this);
    descriptionLabel->setBuddy(m_description);

    // Each button gets an object name, and autoDefault is off so that Enter in the description
    // presses none of them. The handler is called through the member pointer.
    const auto button = [this](const char* name, const QString& text, void (PictureWindow::*handler)()) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, [this, handler] { (this->*handler)(); });
        return b;
    };
    m_load = button("btnLoad", QStringLiteral("&Load Picture from Disk"), &PictureWindow::loadPicture);
    m_paste = button("btnPaste", QStringLiteral("&Paste Picture from Clipboard"), &PictureWindow::pastePicture);
    m_remove = button("btnRemove", QStringLiteral("&Remove Current Picture"), &PictureWindow::removePicture);
    m_saveToDisk = button("btnSaveToDisk", QStringLiteral("&Save Picture to Disk"), &PictureWindow::savePictureToDisk);
    m_copy = button("btnCopy", QStringLiteral("Copy Picture to Clip&board"), &PictureWindow::copyPicture);
    // "&&" shows one literal ampersand in the text; "&C" gives the mnemonic.
    m_saveAndClose = button("btnOk", QStringLiteral("Save && &Close Picture Window"), &PictureWindow::saveAndClose);
    m_cancel = button("btnCancel", QStringLiteral("Cancel C&hanges"), &PictureWindow::cancelChanges);

    auto* commands = new QVBoxLayout;
    for (QPushButton* b : {m_load, m_paste, m_remove, m_saveToDisk, m_copy})
        commands->addWidget(b);
    commands->addStretch();
    commands->addWidget(m_saveAndClose);
    commands->addWidget(m_cancel);
    auto* description = new QHBoxLayout;
    description->addWidget(descriptionLabel);
    description->addWidget(m_description, 1);
    auto* layout = new QGridLayout(this);
    layout->addWidget(m_view, 0, 0);
    layout->addLayout(commands, 0, 1);
    layout->addLayout(description, 1, 0, 1, 2);
    layout->setRowStretch(0, 1);
    layout->setColumnStretch(0, 1);

    // textEdited fires only for the user's typing, not for setText, so the text restored in
    // descriptionEdited does not fire it again.
    connect(m_description, &QLineEdit::textEdited, this, &PictureWindow::descriptionEdited);
    showStoredPicture();
    resize(900, 640);
}

// This runs after every command, whether or not it succeeded, so the view and the buttons match
// the row as it is stored.
void PictureWindow::showStoredPicture()
{
    m_view->setPicture(m_images.picture());
    updateButtons();
}

// Load and paste need only full access, remove also needs a picture, and save-to-disk and copy
// need only a picture, so they work without full access.
void PictureWindow::updateButtons()
{
    const bool hasPicture = m_images.hasPicture();
    m_load->setEnabled(m_fullAccess);
    m_paste->setEnabled(m_fullAccess);
    m_remove->setEnabled(m_fullAccess && hasPicture);
    m_saveToDisk->setEnabled(hasPicture);
    m_copy->setEnabled(hasPicture);
}

void PictureWindow::descriptionEdited()
{
    // The first keystroke takes the row's lock, so that a second editor learns of the first at once.
    bool refused = true;
    // The flag is cleared only when beginChange returns. If it does not, the user's edit is undone
    // by showing the row's description again.
    runShowingRefusals([&] {
        m_images.beginChange();
        refused = false;
    });
    if (refused)
        m_description->setText(m_images.description());
}

void PictureWindow::loadPicture()
{
    if (!m_fullAccess)
        return;
    const QString path = fileDialog({PictureFileRequest::Kind::Open, QStringLiteral("Load Picture"), {}, picturefile::openFilters(), {}}, this);
    if (path.isEmpty())
        return;
    runShowingRefusals([&] { m_images.loadFromFile(path); });
    showStoredPicture();
}

void PictureWindow::pastePicture()
{
    if (!m_fullAccess)
        return;
    const ClipboardPicture pasted = clipboardPicture();
    if (pasted.bytes.isEmpty() && pasted.file.isEmpty()) {
        prompter().information(QStringLiteral("The clipboard holds no picture."));
        return;
    }
    runShowingRefusals([&] {
        // A copied file goes through the same path as Load. Bytes are loaded with a name for the
        // clipboard, which error messages use.
        if (pasted.file.isEmpty())
            m_images.loadBytes(pasted.bytes, QStringLiteral("The picture on the clipboard"));
        else
            m_images.loadFromFile(pasted.file);
    });
    showStoredPicture();
}

void PictureWindow::removePicture()
{
    if (!m_fullAccess || !m_images.hasPicture())
        return;
    if (prompter().confirm(QStringLiteral("Remove Displayed Image for ") + m_images.pictureEvpNo() + QStringLiteral("?"))
        != PromptAnswer::Yes)
        return;
    runShowingRefusals([&] { m_images.removePicture(); });
    showStoredPicture();
}

// For example, EvpNo "E1/2" with description "KNIFE" gives "E1/2 KNIFE", then "E1_2 KNIFE", then
// "E1_2 KNIFE.jpg" for JPEG bytes. The trim drops the space when the description is empty.
QString PictureWindow::proposedFileName() const
{
    static const QRegularExpression notInFileNames(QStringLiteral("[\\\\/:*?\"<>|\\x00-\\x1f]"));
    QString name = (m_images.pictureEvpNo() + QLatin1Char(' ') + m_images.description()).trimmed();
    name.replace(notInFileNames, QStringLiteral("_"));
    return name + QLatin1Char('.') + picturefile::suffixFor(m_images.picture());
}

void PictureWindow::savePictureToDisk()
{
    const QByteArray bytes = m_images.picture();
    if (bytes.isEmpty())
        return;
    const QString suffix = picturefile::suffixFor(bytes);
    // With suffix "png" the filters are "PNG picture (*.png)" and "All files (*)". The default
    // suffix is added when the user types a name without one.
    const PictureFileRequest request{PictureFileRequest::Kind::Save, QStringLiteral("Save Picture"), proposedFileName(),
                                     {suffix.toUpper() + QStringLiteral(" picture (*.") + suffix + QLatin1Char(')'),
                                      QStringLiteral("All files (*)")},
                                     suffix};
    const QString path = fileDialog(request, this);
    if (path.isEmpty())
        return;
    runShowingRefusals([&] { m_images.saveToFile(path); });
}

void PictureWindow::copyPicture()
{
    const QByteArray bytes = m_images.picture();
    if (bytes.isEmpty())
        return;
    // setMimeData hands this object to the clipboard, which then owns it.
    auto* data = new QMimeData;
    data->setImageData(picturefile::decoded(bytes));
    // The stored bytes go along, so that a paste in this program stores the very same file.
    const QString type = mimeTypeOf(bytes);
    if (!type.isEmpty())
        data->setData(type, bytes);
    QGuiApplication::clipboard()->setMimeData(data);
}

void PictureWindow::saveAndClose()
{
    bool saved = false;
    bool blank = false;
    runShowingRefusals([&] {
        // A blank description gives a message. If save does not return, both flags stay false.
        // Either way the window stays open with the focus on the description.
        blank = m_images.save(m_description->text()) == ItemImages::SaveResult::DescriptionBlank;
        saved = !blank;
    });
    if (blank)
        prompter().information(QStringLiteral("Description cannot be blank."));
    if (!saved) {
        m_description->setFocus();
        return;
    }
    done(QDialog::Accepted);
}

void PictureWindow::cancelChanges()
{
    // The row's pending changes are dropped before the dialog ends. done is called directly, so
    // the empty reject does not block it.
    m_images.cancel();
    done(QDialog::Rejected);
}

void PictureWindow::reject() {}

} // namespace ek
