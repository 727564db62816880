#pragma once

// The cards of the Compress page. Each is built once for its identity
// (CompressCardID) and shows every later presentation of that card in
// place: its rows are kept by folder path.
// Threads: main thread only.

#include <QWidget>

#include "compression/CompressPagePresentation.h"
#include "compression/views/CompressViewParts.h"

namespace dravik {

class CompressionItemRow;
class CompressedFolderRowView;

class CompressCard : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    // Shows `card`, which has this card's identity.
    virtual void apply(const CompressPageCard& card) = 0;
};

// The card widget for `card`, showing it.
CompressCard* makeCompressCard(const CompressPageCard& card, CompressActionSink sink, QWidget* parent = nullptr);

// The rows a kind card, or the compressed-folders card, shows in order;
// none for another card.
std::vector<CompressionItemRow*> compressItemRows(QWidget* card);
std::vector<CompressedFolderRowView*> compressedFolderRows(QWidget* card);

}  // namespace dravik
