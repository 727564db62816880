#pragma once

#include <QString>

namespace dravik {

// Tooltips render rich text when they look like markup; every tooltip of
// ours is plain text, escaped so a name like "<img src=…>" shows literally.
QString plainToolTip(const QString& text);

}  // namespace dravik
