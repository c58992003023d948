#include "app/ReportingApplication.h"

#include "db/UnexpectedError.h"

#include <exception>

namespace ek {

namespace {

// Stands for a thrown value that is not an exception object.
class UnknownError : public std::exception
{
  public:
    const char* what() const noexcept override { return "An error of an unknown kind was raised."; }
};

} // namespace

ReportingApplication::ReportingApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool ReportingApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        reportUnexpectedError(error);
    } catch (...) {
        reportUnexpectedError(UnknownError());
    }
    return false;
}

} // namespace ek
