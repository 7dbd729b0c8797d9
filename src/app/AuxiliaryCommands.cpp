#include "app/PellwickForm.h"

// Filled in with the small commands.
void TPellwickForm::JvXPButton5Click() {}
void TPellwickForm::JvXPButton13Click() {}
void TPellwickForm::JvXPButton10Click() {}
void TPellwickForm::JvXPButton11Click() {}
void TPellwickForm::JvXPButton4MouseEnter() {}
void TPellwickForm::JvXPButton4MouseLeave() {}
void TPellwickForm::JvXPButton5MouseEnter() {}
void TPellwickForm::JvXPButton5MouseLeave() {}
void TPellwickForm::JvHttpUrlGrabber1DoneFile(const QString &, qint64, const QString &) {}
void TPellwickForm::StartLogoDownload() {}
void TPellwickForm::StartConnectionCheck() {}
void TPellwickForm::ShowHelp(int) {}
