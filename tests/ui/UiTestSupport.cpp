/*
 * Lets UI tests change process-wide state for one test and put it back afterwards: a text-file
 * writer, an override of the application font for the "QMessageBox" class, and a redirection of
 * WindowGeometryStore to a temporary file. Each override saves the current value when it is
 * constructed and restores it in its destructor. A global gtest environment also points the store
 * at a temporary folder for the whole run and undoes that at teardown.
 */
#include "tests/ui/UiTestSupport.h"

#include "ui/WindowGeometryStore.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace ek::test {

void writeTextFile(const QString& path, const QString& text)
{
    // mkpath creates every missing parent folder and succeeds when the folder already exists.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // ASSERT_TRUE in a void function returns from it on failure, so nothing is written and the
    // caller carries on unless it checks HasFatalFailure.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(text.toUtf8());
}

// m_previous is captured in the initializer list, before set() replaces the font.
SystemFontOverride::SystemFontOverride(const QFont& font) : m_previous(QApplication::font("QMessageBox"))
{
    set(font);
}

SystemFontOverride::~SystemFontOverride()
{
    QApplication::setFont(m_previous, "QMessageBox");
}

void SystemFontOverride::set(const QFont& font)
{
    QApplication::setFont(font, "QMessageBox");
}

// m_dir is constructed before the body runs, so path() is usable here.
TemporaryGeometryStore::TemporaryGeometryStore() : m_previous(WindowGeometryStore::filePath())
{
    WindowGeometryStore::setFilePath(path());
}

TemporaryGeometryStore::~TemporaryGeometryStore()
{
    // Restores the path that was current at construction, which during the run is the
    // environment's temporary file.
    WindowGeometryStore::setFilePath(m_previous);
}

QString TemporaryGeometryStore::path() const
{
    return m_dir.filePath(QStringLiteral("windows.ini"));
}

} // namespace ek::test

namespace {

// Windows that the tests show remember their geometry in a folder of the test run, never in the
// user's own configuration.
class GeometryStoreEnvironment : public ::testing::Environment
{
public:
    // The folder lives as long as the environment object, so it outlasts every test.
    void SetUp() override { ek::WindowGeometryStore::setFilePath(m_dir.filePath(QStringLiteral("windows.ini"))); }
    void TearDown() override { ek::WindowGeometryStore::setFilePath({}); }

private:
    QTemporaryDir m_dir;
};

// AddGlobalTestEnvironment takes ownership of the environment; static initialization registers it
// before the tests run.
[[maybe_unused]] const auto* const geometryEnvironment =
    ::testing::AddGlobalTestEnvironment(new GeometryStoreEnvironment);

} // namespace
