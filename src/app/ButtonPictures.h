#pragma once

#include <QPixmap>

// The pictures of the open-link (globe, 20 x 20) and e-mail (envelope, 16 x 16) buttons.
QPixmap makeGlobePicture();
QPixmap makeEnvelopePicture();
