/*
 * Builds the login row and link as closures over one shared LoginItem. The callbacks hold their
 * own shared_ptr, so the item lives as long as a factory or a widget made by it. Widgets read
 * their content through present, act through the other callbacks and hear of changes through
 * observe. The item must not be null, since the callbacks dereference it.
 */
#include "app/views/login/OpenAtLoginFactories.h"

#include "app/LoginItem.h"
#include "app/views/login/OpenAtLoginLink.h"
#include "app/views/login/OpenAtLoginRow.h"

namespace dravik {
namespace {

// Both the status and the failure change what the widgets show.
std::function<Observation(std::function<void()>)> observer(const std::shared_ptr<LoginItem>& item) {
    // Joins two subscriptions into one Observation whose end closes both. The shared pointers let
    // copies of the closing function refer to the same pair. `changed` may run twice when one
    // action alters both values, so it has to tolerate repeats.
    return [item](std::function<void()> changed) {
        auto status = std::make_shared<Observation>(item->status().observe([changed](auto&) { changed(); }));
        auto failure = std::make_shared<Observation>(item->failure().observe([changed](auto&) { changed(); }));
        return Observation([status, failure] {
            status->end();
            failure->end();
        });
    };
}

}  // namespace

OpenAtLoginRowFactory openAtLoginRowFactory(std::shared_ptr<LoginItem> item) {
    return [item](QWidget* parent, const FontSpec& titleFont, const FontSpec& detailFont) -> QWidget* {
        return new OpenAtLoginRow({.present = [item] { return presentOpenAtLoginRow(*item); },
                                   .setEnabled = [item](bool on) { item->setEnabled(on); },
                                   .openLoginItems = [item] { item->service().openLoginItemsSettings(); },
                                   .refreshStatus = [item] { item->refreshStatus(); },
                                   .observe = observer(item)},
                                  titleFont, detailFont, parent);
    };
}

OpenAtLoginLinkFactory openAtLoginLinkFactory(std::shared_ptr<LoginItem> item) {
    return [item](QWidget* parent, std::function<void()> openSettings) -> QWidget* {
        // Only openSettings comes from the page; the rest goes to the item. The parent owns the
        // widget, and without one the caller must delete it.
        return new OpenAtLoginLink({.present = [item] { return presentOpenAtLoginLink(*item); },
                                    .openSettings = std::move(openSettings),
                                    .refreshStatus = [item] { item->refreshStatus(); },
                                    .observe = observer(item)},
                                   parent);
    };
}

}  // namespace dravik
