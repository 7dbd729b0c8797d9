#pragma once

// The application-wide settings made at start: its title (the caption of its error box) and
// name. Called by the entry point before the main window is made.
void setUpApplication();
