#pragma once

#include <QImage>
#include <QString>

namespace DEZ_PropertyListKit {

// The inspector's own pictures ("ChkSmall.png", "picGradient.png", ...),
// loaded from the application's resources on first use and kept for the run.
// A name the resources lack gives a null picture.
QImage InspectorPicture(const QString &fileName);

}  // namespace DEZ_PropertyListKit
