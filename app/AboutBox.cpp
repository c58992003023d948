/*
 * Builds the modal About dialog as two stacked pages: an About page with captioned rows, notices
 * and a drawn logo, and a File Versions page listing the loaded modules. programAboutDetails
 * gathers the configuration file and database engine beforehand and leaves a row empty when a
 * lookup fails. The File Versions button takes a fresh module snapshot, fills the tree and
 * switches pages; OK or Esc switches back. The default-button flag follows the page that is shown,
 * so Enter presses the visible OK. Header clicks set the sort column and direction, which are
 * reapplied after every refill.
 */
#include "app/AboutBox.h"

#include "access/VersionInfo.h"
#include "app/ApplicationInfo.h"
#include "db/Error.h"
#include "db/SqlDialect.h"
#include "db/WardlineIni.h"
#include "db/WdSqlDatabase.h"
#include "ui/BgrColor.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace ek {
namespace {

// The order must match the values array in createAboutPage. Each caption also names its value
// label ("lbl" plus the caption without spaces, for example "lblConfigurationFile") and is the
// m_rows key that rowValue reads.
const char* const rowCaptions[] = {"Program Group", "Module", "Version", "Configuration File", "Database Access Type"};

const QString ownershipNotice = QStringLiteral(
    "Exhibit Keeper, the evidence and found-property module of the records suite.\n"
    "Copyright (C) the Exhibit Keeper developers. All rights reserved.");
const QString legalNotice = QStringLiteral(
    "This program is protected by copyright law. Copying or distributing it, or any part of it, without "
    "permission may result in civil and criminal penalties.");

QString engineName(Engine engine)
{
    switch (engine) {
    case Engine::SQLite:
        return QStringLiteral("SQLite");
    case Engine::PostgreSQL:
        return QStringLiteral("PostgreSQL");
    }
    // An engine not listed above gives an empty name, so its row stays blank.
    return {};
}

// The suite's mark on white: an evidence tag in the brand colour.
class AboutLogo : public QWidget
{
public:
    AboutLogo()
    {
        setObjectName(QStringLiteral("pnlLogo"));
        setAutoFillBackground(true);
        QPalette white = palette();
        white.setColor(QPalette::Window, Qt::white);
        setPalette(white);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor brand = brandColor();
        // The 90 by 120 tag is centred horizontally; at the logo's fixed width of 190 its left
        // edge is 95 - 45 = 50. The title band starts 16 below the tag's bottom, at 40 + 120 + 16
        // = 176, and is 30 high.
        const QRectF tag(width() / 2.0 - 45, 40, 90, 120);
        p.setPen(QPen(brand, 4));
        p.setBrush(Qt::white);
        p.drawRoundedRect(tag, 10, 10);
        p.drawEllipse(QPointF(tag.center().x(), tag.top() + 22), 8, 8);
        for (int line = 0; line < 3; ++line) {
            const qreal y = tag.top() + 55 + line * 18;
            // The last line ends 40 from the tag's right edge instead of 16, so it is shorter than
            // the others.
            p.drawLine(QPointF(tag.left() + 16, y), QPointF(tag.right() - (line == 2 ? 40 : 16), y));
        }
        QFont title = font();
        title.setBold(true);
        title.setPointSizeF(title.pointSizeF() * 1.3);
        p.setFont(title);
        p.setPen(brand);
        p.drawText(QRectF(0, tag.bottom() + 16, width(), 30), Qt::AlignCenter, QStringLiteral("Exhibit Keeper"));
    }
};

// Rows compare by their text without regard to letter case.
class ModuleItem : public QTreeWidgetItem
{
public:
    explicit ModuleItem(const LoadedModule& module)
        : QTreeWidgetItem(QStringList{module.name, module.version, module.path})
    {
    }

    bool operator<(const QTreeWidgetItem& other) const override
    {
        // Uses the tree's current sort column and falls back to the first column for an item not
        // in a tree. Because case is ignored, "abc" sorts before "ABD".
        const int column = treeWidget() ? treeWidget()->sortColumn() : 0;
        return text(column).compare(other.text(column), Qt::CaseInsensitive) < 0;
    }
};

} // namespace

AboutBoxDetails programAboutDetails(const WdSqlDatabase& evidence)
{
    AboutBoxDetails details;
    details.programFile = QCoreApplication::applicationFilePath();
    // A file named explicitly wins; the search runs only when none was given.
    details.configurationFile = WardlineIni::explicitIniFile();
    if (details.configurationFile.isEmpty()) {
        try {
            details.configurationFile = WardlineIni::findWardlineIni();
        } catch (const Error&) {
            // A program that started has found its file; the box then only cannot name it.
        }
    }
    try {
        details.databaseAccessType = engineName(evidence.engine());
    } catch (const Error&) {
        // A connection string without an engine leaves the row empty.
    }
    return details;
}

// The snapshot function is stored and called on each File Versions click, so the list shows the
// modules loaded at that moment rather than when the box was built.
AboutBox::AboutBox(const AboutBoxDetails& details, QWidget* parent)
    : ThemeForm<QDialog>(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint
                                     | Qt::MSWindowsFixedSizeDialogHint),
      m_snapshot([] { return loadedModules(); })
{
    setObjectName(QStringLiteral("frmAbout"));
    theme()->setRemembersGeometry(false);
    // The file as it is named on disk, links resolved.
    const QString canonical = QFileInfo(details.programFile).canonicalFilePath();
    // A missing file has no canonical path, so the path as given is kept.
    m_filename = canonical.isEmpty() ? details.programFile : canonical;

    m_pages = new QStackedWidget;
    m_pages->addWidget(createAboutPage(details));
    m_pages->addWidget(createVersionsPage());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pages);
    setFixedSize(clientSize);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    // The box opens on the About page with its OK button as the default.
    showAboutPage();
}

void AboutBox::keyPressEvent(QKeyEvent* event)
{
    // Esc on the versions goes back to the About page, as its OK button does.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && fileVersionsShown()) {
        showAboutPage();
        event->accept();
        return;
    }
    ThemeForm<QDialog>::keyPressEvent(event);
}

QWidget* AboutBox::createAboutPage(const AboutBoxDetails& details)
{
    const ApplicationInfo& info = applicationInfo();
    const VersionInfo version(m_filename);
    // The application-info names win when they are set; otherwise the version info supplies them,
    // which reads "Value Not Available" for any file other than the running program.
    const QString longName = info.longName.isEmpty() ? version.fileDescription() : info.longName;
    const QString groupName = info.longGroupName.isEmpty() ? version.productName() : info.longGroupName;
    setWindowTitle(QStringLiteral("About ") + longName);

    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tsAbout"));

    auto* rows = new QGridLayout;
    rows->setHorizontalSpacing(12);
    rows->setVerticalSpacing(8);
    const QString values[] = {groupName, longName,
                              QFileInfo(m_filename).fileName() + QLatin1Char(' ') + version.fileVersion(),
                              details.configurationFile, details.databaseAccessType};
    int row = 0;
    for (const char* caption : rowCaptions) {
        auto* name = new QLabel(QLatin1String(caption) + QLatin1Char(':'));
        QFont bold = name->font();
        bold.setBold(true);
        name->setFont(bold);
        auto* value = new QLabel(values[row]);
        value->setObjectName(QStringLiteral("lbl") + QString(QLatin1String(caption)).remove(QLatin1Char(' ')));
        // Plain text, so a path or name containing "<" is shown as typed rather than read as
        // markup.
        value->setTextFormat(Qt::PlainText);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        value->setWordWrap(true);
        rows->addWidget(name, row, 0, Qt::AlignLeft | Qt::AlignTop);
        rows->addWidget(value, row, 1);
        m_rows.insert(QLatin1String(caption), value);
        ++row;
    }
    rows->setColumnStretch(1, 1);

    m_fileVersionsButton = new QPushButton(QStringLiteral("File &Versions"));
    m_fileVersionsButton->setObjectName(QStringLiteral("btnFileVersions"));
    m_aboutOk = new QPushButton(QStringLiteral("OK"));
    m_aboutOk->setObjectName(QStringLiteral("btnOK"));
    connect(m_fileVersionsButton, &QPushButton::clicked, this, &AboutBox::showFileVersions);
    connect(m_aboutOk, &QPushButton::clicked, this, &QDialog::accept);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_fileVersionsButton);
    buttons->addWidget(m_aboutOk);

    auto* ownership = new QPlainTextEdit(ownershipNotice.trimmed());
    ownership->setObjectName(QStringLiteral("memOwnership"));
    ownership->setReadOnly(true);
    ownership->setFrameShape(QFrame::NoFrame);
    ownership->setFixedHeight(64);
    // The viewport is not filled, so the page's own background shows behind the notice.
    ownership->viewport()->setAutoFillBackground(false);

    auto* right = new QVBoxLayout;
    right->addLayout(rows);
    right->addStretch(1);
    right->addWidget(ownership);
    right->addLayout(buttons);

    auto* top = new QHBoxLayout;
    auto* logo = new AboutLogo;
    logo->setFixedWidth(190);
    top->addWidget(logo);
    top->addLayout(right, 1);

    // Line breaks are removed so that word wrap alone decides where the notice breaks.
    auto* legal = new QLabel(QString(legalNotice).remove(QLatin1Char('\r')).remove(QLatin1Char('\n')).trimmed());
    legal->setObjectName(QStringLiteral("lblLegal"));
    legal->setAlignment(Qt::AlignCenter);
    legal->setWordWrap(true);
    legal->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(10, 10, 10, 8);
    layout->addLayout(top, 1);
    layout->addWidget(legal);
    return page;
}

QWidget* AboutBox::createVersionsPage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tsFileVersions"));
    m_versions = new QTreeWidget;
    m_versions->setObjectName(QStringLiteral("lvFileVersions"));
    m_versions->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Version"), QStringLiteral("Full Path")});
    m_versions->setRootIsDecorated(false);
    m_versions->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_versions->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_versions->setColumnWidth(NameColumn, 150);
    m_versions->setColumnWidth(VersionColumn, 100);
    m_versions->setColumnWidth(PathColumn, 385);
    m_versions->header()->setSectionsClickable(true);
    m_versions->header()->setSortIndicatorShown(true);
    connect(m_versions->header(), &QHeaderView::sectionClicked, this, &AboutBox::sortByColumn);

    m_versionsOk = new QPushButton(QStringLiteral("OK"));
    m_versionsOk->setObjectName(QStringLiteral("btnVersionsOK"));
    connect(m_versionsOk, &QPushButton::clicked, this, &AboutBox::showAboutPage);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_versionsOk);

    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->addWidget(m_versions, 1);
    layout->addLayout(buttons);
    return page;
}

void AboutBox::showAboutPage()
{
    m_pages->setCurrentIndex(0);
    // OK is the default button of the page shown.
    m_versionsOk->setDefault(false);
    m_aboutOk->setDefault(true);
    m_aboutOk->setFocus();
}

void AboutBox::showFileVersions()
{
    // Without a snapshot function, or when it yields nothing, the box stays on the About page
    // unchanged.
    const std::optional<QList<LoadedModule>> modules = m_snapshot ? m_snapshot() : std::nullopt;
    if (!modules)
        return;
    // Cleared before the refill, so repeated clicks do not add duplicate rows.
    m_versions->clear();
    for (const LoadedModule& module : *modules)
        m_versions->addTopLevelItem(new ModuleItem(module));
    // The new rows take the last chosen sort.
    applySort();
    m_pages->setCurrentIndex(1);
    m_aboutOk->setDefault(false);
    m_versionsOk->setDefault(true);
    m_versions->setFocus();
}

bool AboutBox::fileVersionsShown() const
{
    return m_pages->currentIndex() == 1;
}

void AboutBox::sortByColumn(int column)
{
    // Clicking the same column flips the direction, and a new column starts ascending. Clicking
    // Name twice sorts it descending; clicking Version next sorts Version ascending.
    if (column == m_sortColumn) {
        m_sortDescending = !m_sortDescending;
    } else {
        m_sortColumn = column;
        m_sortDescending = false;
    }
    applySort();
}

void AboutBox::applySort()
{
    m_versions->sortItems(m_sortColumn, m_sortDescending ? Qt::DescendingOrder : Qt::AscendingOrder);
}

QString AboutBox::rowValue(const QString& caption) const
{
    // An unknown caption finds no label and yields an empty string.
    const QLabel* value = m_rows.value(caption);
    return value ? value->text() : QString();
}

void showAboutBox(const AboutBoxDetails& details, QWidget* parent)
{
    // The box is modal and is destroyed when exec() returns.
    AboutBox box(details, parent);
    box.exec();
}

} // namespace ek
