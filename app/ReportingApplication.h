#pragma once

#include <QApplication>

namespace ek {

// The application object of the program: an exception that escapes an event handler goes to the
// crash reporter (reportUnexpectedError) instead of unwinding through the event loop, which cannot
// carry it. The event counts as not handled.
class ReportingApplication : public QApplication
{
    Q_OBJECT
  public:
    ReportingApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;
};

} // namespace ek
