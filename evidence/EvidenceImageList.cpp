/*
 * A modal dialog that lists an item's pictures by description from ItemImages' picture query and
 * offers add, view/edit and delete commands. The buttons are enabled from permissions(). After the
 * list's change signals, a zero-interval single-shot timer merges them into one update. A
 * GridRowLink keeps the grid and the picture list on the same row. Failures of each command go
 * through runShowingRefusals, so they are shown and not raised. Closing first has ItemImages close
 * its list; when that fails the window stays open, and the destructor closes the picture query in
 * any case.
 */
#include "evidence/EvidenceImageList.h"

#include "config/MastCfgModule.h"
#include "db/DataSetModel.h"
#include "db/Error.h"
#include "db/Prompter.h"
#include "db/WdMSQuery.h"
#include "evidence/ItemImages.h"
#include "evidence/PictureWindow.h"
#include "ui/CommandFailures.h"
#include "ui/GridRowLink.h"
#include "ui/ResultGrid.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace ek {

namespace {

// The default picture window runner; tests can install a different one with
// setPictureWindowRunner.
void runPictureWindowModally(ItemImages& images, bool fullAccess, QWidget* parent)
{
    PictureWindow window(images, fullAccess, parent);
    window.exec();
}

} // namespace

qint64 configuredPictureFileLimit()
{
    // The default limit in whole megabytes; it is also the value used when the setting cannot be
    // read.
    constexpr int defaultMegabytes = int(picturefile::defaultMaxBytes / (1024 * 1024));
    MastCfgModule* config = dtmMastCfg();
    if (!config)
        return picturefile::defaultMaxBytes;
    int megabytes = defaultMegabytes;
    try {
        megabytes = config->sharedIniReadInteger(QStringLiteral("Evidence"), QStringLiteral("MaxPictureFileMB"), defaultMegabytes);
    } catch (const Error&) {
        // A setting that cannot be read does not keep the user from the pictures.
    }
    // The value is widened to 64 bits before multiplying, so large settings do not overflow int.
    // Example: 50 MB gives 52428800 bytes. Zero or a negative setting falls back to the default
    // byte limit.
    return megabytes > 0 ? qint64(megabytes) * 1024 * 1024 : picturefile::defaultMaxBytes;
}

void showEvidenceImages(EvidenceModule& module, bool fullAccess, QWidget* parent)
{
    // The ItemImages object outlives the window. An error from the constructor, such as the list
    // failing to open, is shown and the window never appears.
    ItemImages images(module, configuredPictureFileLimit());
    runShowingRefusals([&] {
        EvidenceImageList window(images, fullAccess, parent);
        window.exec();
    });
}

EvidenceImageList::EvidenceImageList(ItemImages& images, bool fullAccess, QWidget* parent)
    : ThemeForm<QDialog>(parent), m_images(images), m_fullAccess(fullAccess), m_runPictureWindow(runPictureWindowModally),
      m_commandTimer(new QTimer(this))
{
    setObjectName(QStringLiteral("frmEvImageList"));
    setWindowTitle(QStringLiteral("Evidence/Property Image List"));
    WdMSQuery& list = images.pictures();

    m_model = new DataSetModel(&list, this);
    m_model->setColumns({QStringLiteral("DESCRIPT")});
    m_model->setTitle(QStringLiteral("DESCRIPT"), QStringLiteral("Description"));
    m_grid = new QTableView(this);
    m_grid->setObjectName(QStringLiteral("grdImages"));
    m_grid->setModel(m_model);
    setUpResultGrid(*m_grid);
    m_grid->installEventFilter(this);

    // Buttons are not auto-default, so Enter is left to the event filter, which opens the picture
    // instead of pressing a button.
    const auto button = [this](const char* name, const QString& text, void (EvidenceImageList::*handler)()) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, [this, handler] { (this->*handler)(); });
        return b;
    };
    m_add = button("btnAdd", QStringLiteral("&Add A New Image"), &EvidenceImageList::addImage);
    m_view = button("btnView", QStringLiteral("&View/Edit Selected Image"), &EvidenceImageList::viewImage);
    m_delete = button("btnDelete", QStringLiteral("&Delete Selected Image"), &EvidenceImageList::deleteImage);
    m_close = new QPushButton(QStringLiteral("&Close"), this);
    m_close->setObjectName(QStringLiteral("btnClose"));
    m_close->setAutoDefault(false);
    // Close goes through done(), so the pending picture change is written first.
    connect(m_close, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });

    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {m_add, m_view, m_delete})
        buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(m_close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_grid, 1);
    layout->addLayout(buttons);

    // The buttons follow the list once the program has nothing else to do.
    m_commandTimer->setSingleShot(true);
    m_commandTimer->setInterval(0);
    connect(m_commandTimer, &QTimer::timeout, this, &EvidenceImageList::updateCommands);
    // A braced list deduces one element type. These three signals share a signature, and the two
    // in the next loop share another, so they need separate loops.
    for (auto signal : {&DataSet::scrolled, &DataSet::rowsReset, &DataSet::stateChanged})
        connect(&list, signal, this, &EvidenceImageList::scheduleCommandUpdate);
    for (auto signal : {&DataSet::rowInserted, &DataSet::rowRemoved})
        connect(&list, signal, this, &EvidenceImageList::scheduleCommandUpdate);
    // Row moves made by clicking in the grid run through runShowingRefusals, so a refused move
    // shows its error instead of raising it.
    m_link = new GridRowLink(*m_grid, list, [](const std::function<void()>& move) { runShowingRefusals(move); }, this);
    connect(m_grid, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.isValid())
            viewImage();
    });

    // The list is opened after the signals are connected, so its opening also schedules an update.
    // The direct updateCommands below sets the buttons before the first paint.
    images.openList();
    m_link->follow();
    updateCommands();
    m_grid->setFocus();
    resize(480, 360);
}

// Runs even when done() never ran. done() has usually closed the list already.
EvidenceImageList::~EvidenceImageList()
{
    // A window that goes without closing (its owner went first) leaves no list open behind it.
    m_images.pictures().close();
}

EvidenceImageList::Permissions EvidenceImageList::permissions() const
{
    Permissions p;
    const bool selected = m_images.hasSelected();
    p.add = m_fullAccess;
    // Viewing needs only a selected picture. Without full access the picture window opens but
    // allows no changes.
    p.viewEdit = selected;
    p.remove = m_fullAccess && selected;
    return p;
}

void EvidenceImageList::updateCommands()
{
    const Permissions p = permissions();
    m_add->setEnabled(p.add);
    m_view->setEnabled(p.viewEdit);
    m_delete->setEnabled(p.remove);
}

void EvidenceImageList::scheduleCommandUpdate()
{
    m_commandTimer->start();
}

void EvidenceImageList::addImage()
{
    if (!permissions().add)
        return;
    // The picture window opens only when adding the row succeeded; after a refusal only the grid
    // and buttons are refreshed.
    bool added = false;
    runShowingRefusals([&] {
        m_images.add();
        added = true;
    });
    if (added)
        m_runPictureWindow(m_images, m_fullAccess, this);
    m_link->follow();
    m_grid->setFocus();
    updateCommands();
}

void EvidenceImageList::viewImage()
{
    if (!permissions().viewEdit)
        return;
    m_runPictureWindow(m_images, m_fullAccess, this);
    m_link->follow();
    updateCommands();
}

void EvidenceImageList::deleteImage()
{
    if (!permissions().remove)
        return;
    // Deletion needs two separate Yes answers; any other answer to either question cancels it.
    if (prompter().confirm(QStringLiteral("DELETE IMAGE FOR ") + m_images.itemEvpNo() + QStringLiteral("?"), PromptButtons::YesNo,
                           PromptIcon::Warning)
        != PromptAnswer::Yes)
        return;
    if (prompter().confirm(QStringLiteral("DELETE IMAGE... ARE YOU SURE???"), PromptButtons::YesNo, PromptIcon::Warning)
        != PromptAnswer::Yes)
        return;
    runShowingRefusals([&] { m_images.deleteSelected(); });
    m_link->follow();
    updateCommands();
}

void EvidenceImageList::done(int result)
{
    // If closeList fails, its error is shown and the base done() is skipped, so the dialog stays
    // open with the pending change.
    bool closed = false;
    runShowingRefusals([&] {
        m_images.closeList();
        closed = true;
    });
    if (closed)
        ThemeForm<QDialog>::done(result);
}

bool EvidenceImageList::eventFilter(QObject* watched, QEvent* event)
{
    // Enter on the grid opens the picture rather than moving to the next row.
    if (watched == m_grid && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Only an unmodified Return or Enter is taken. Returning true keeps the table from also
        // moving to the next row.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && key->modifiers() == Qt::NoModifier) {
            viewImage();
            return true;
        }
    }
    return ThemeForm<QDialog>::eventFilter(watched, event);
}

} // namespace ek
