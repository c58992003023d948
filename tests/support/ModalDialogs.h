#pragma once

#include <QApplication>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace ek::test {

// Runs `act` on the modal dialog of type Dialog once the code under test has opened it (the call
// that opens it follows this one). A dialog left open afterwards is cancelled, so that a failing
// test never waits for a user. `what` names the dialog in failures.
template <class Dialog> void whenModalOpens(const char* what, std::function<void(Dialog&)> act)
{
    QTimer::singleShot(0, [what, act = std::move(act)] {
        auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            ADD_FAILURE() << "no " << what << " is open";
            return;
        }
        act(*dialog);
        if (dialog->isVisible()) {
            ADD_FAILURE() << "the " << what << " is still open";
            dialog->reject();
        }
    });
}

} // namespace ek::test
