#include "gui/assertion_debug_window_form.h"

void Ui_AssertionDebugWindow::setupUi(QWidget*) {}

void Ui_AssertionDebugWindow::retranslateUi(QWidget*) {}
