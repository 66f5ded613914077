#pragma once

#include <QPixmap>
#include <QString>

// The report designer's small pictures by their resource names
// ("picText.png", "picAdd.png", ...): drawn once on first use and kept for
// the rest of the run. Main thread only. An unknown name gives a null
// picture.
namespace DesignerPictures {

QPixmap Picture(const QString &name);

}  // namespace DesignerPictures
