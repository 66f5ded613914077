#pragma once

#include <QImage>
#include <QPixmap>
#include <QSize>

// The application's own pictures, kept in the core resource file.
namespace CoreResources {

// Makes the resources of the core library available (a static library's
// resources are not registered by themselves).
void Init();

// "CameraBW": the black-on-white camera glyph at its own size.
QImage CameraBW();
// The About window's banner at the given size.
QPixmap AboutBanner(const QSize &size);

}  // namespace CoreResources
