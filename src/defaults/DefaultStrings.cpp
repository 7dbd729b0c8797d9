#include "app/PellwickForm.h"

// Filled in with the default strings.
void TPellwickForm::JvXPButton3Click() {}
void TPellwickForm::JvXPButton6Click() {}
