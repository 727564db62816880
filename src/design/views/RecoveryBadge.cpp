/*
 * Fills a symbol-and-text badge from the presentation of a recovery method; the constructor goes
 * through setMethod, so first and later values are shown alike.
 */
#include "design/views/RecoveryBadge.h"

#include "design/RecoveryBadgePresentation.h"

namespace dravik {

RecoveryBadge::RecoveryBadge(RecoveryMethod method, QWidget* parent) : SymbolTextBadge(parent) { setMethod(method); }

void RecoveryBadge::setMethod(RecoveryMethod method) {
    const RecoveryBadgePresentation p = presentRecoveryBadge(method);
    setContent({QString::fromStdString(p.symbol), QString::fromStdString(p.text), TXType::metadata, p.foreground,
                std::nullopt, 0, 0});
    // Only the text is read out, without the symbol.
    setAccessibleName(QString::fromStdString(p.text));
}

}  // namespace dravik
