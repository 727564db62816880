#pragma once

// What the composition root hands the Settings and Drive Health pages so
// that they can show the login item without knowing the application shell:
// plain factories of the row and the link over the one LoginItem.

#include <QWidget>

#include <functional>
#include <memory>

#include "design/TXType.h"

namespace dravik {

class LoginItem;

using OpenAtLoginRowFactory =
    std::function<QWidget*(QWidget* parent, const FontSpec& titleFont, const FontSpec& detailFont)>;
// `openSettings` opens the Settings page, where the row lives.
using OpenAtLoginLinkFactory = std::function<QWidget*(QWidget* parent, std::function<void()> openSettings)>;

OpenAtLoginRowFactory openAtLoginRowFactory(std::shared_ptr<LoginItem> item);
OpenAtLoginLinkFactory openAtLoginLinkFactory(std::shared_ptr<LoginItem> item);

}  // namespace dravik
