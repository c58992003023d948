#pragma once

#include "ui/StartupForm.h"

#include <QWidget>

class QLabel;
class QProgressBar;

namespace ek {

// The start-up window: the suite's logo, the program's names and version, and a bar that shows how
// far start-up has come, with the stage being prepared written under it.
class SplashForm : public StartupForm<QWidget>
{
    Q_OBJECT
public:
    SplashForm();

    // Takes one step of `max` steps: shows the title labels on the first step, writes the caption,
    // moves the bar and lets pending events run once so the window repaints.
    void primaryStepIt(int max, const QString& caption);
    // One step of maxSteps().
    void primaryStepIt(const QString& caption);

    // The program file whose version information fills the title labels; the running program at first.
    void setFileName(const QString& path);
    QString fileName() const { return m_fileName; }

    int stepCount() const { return m_stepCount; }
    int maxSteps() const { return m_maxSteps; }

    // The bar's position after `step` of `max` steps: the whole part of the percentage, never rounded up.
    static int progressFor(int step, int max);

    QLabel* programGroupLabel() const { return m_lblProgramGroup; }
    QLabel* moduleNameLabel() const { return m_lblModuleName; }
    QLabel* versionLabel() const { return m_lblVersionNo; }
    QLabel* primaryCaptionLabel() const { return m_lblPrimaryCaption; }
    QProgressBar* primaryBar() const { return m_pbarPrimary; }

private:
    QLabel* titleLabel(int pixelSize, bool bold, const QRect& geometry);

    QLabel* m_lblProgramGroup = nullptr;
    QLabel* m_lblModuleName = nullptr;
    QLabel* m_lblVersionNo = nullptr;
    QLabel* m_lblPrimaryCaption = nullptr;
    QProgressBar* m_pbarPrimary = nullptr;
    QString m_fileName;
    int m_stepCount = 0;
    int m_maxSteps = 10;
};

} // namespace ek
