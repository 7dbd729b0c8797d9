/*
 * Gives the record-table event handlers of TPellwickForm, and one button click handler, bodies
 * that return without doing anything.
 */
#include "app/PellwickForm.h"

// Filled in with the record rules.
void TPellwickForm::LinkCheckTableBeforeInsert() {}
void TPellwickForm::LinkCheckTableBeforeEdit() {}
void TPellwickForm::LinkCheckTableBeforePost() {}
void TPellwickForm::LinkCheckTableAfterPost() {}
void TPellwickForm::LinkCheckTableAfterDelete() {}
void TPellwickForm::LinkCheckTablePostError(const PlatformError &, Table::ErrorAction &) {}
void TPellwickForm::JvXPButton9Click() {}
