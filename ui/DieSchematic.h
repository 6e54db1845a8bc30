// The picture of the die on the main window and the program icon, both drawn
// by the program itself so that no image files have to travel with it.
#pragma once

#include <QIcon>
#include <QImage>

namespace tarnivel {

inline constexpr int kSchematicWidth = 296;
inline constexpr int kSchematicHeight = 159;

// The die in an oblique view: body, both cavities, the slots, the melt's way
// through them (orange) and the dimension marks named by the input labels.
QImage DrawDieSchematic();

QIcon ProgramIcon();

}  // namespace tarnivel
