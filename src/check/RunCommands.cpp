#include "app/PellwickForm.h"

// Filled in with the check run.
void TPellwickForm::JvXPButton1Click() {}
void TPellwickForm::JvXPButton2Click() {}
void TPellwickForm::JvXPButton4Click() {}
void TPellwickForm::StoreResultImage() {}
void TPellwickForm::StopCheckRun() {}
