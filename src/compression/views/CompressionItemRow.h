#pragma once

#include <QWidget>

#include "compression/CompressPagePresentation.h"
#include "compression/views/CompressViewParts.h"

class QAbstractButton;
class QLabel;

namespace dravik {

class Divider;

// One folder of the estimate: its icon, name and home-relative path, the
// saving or the folder's state, "Compress…" and the reveal button, then
// the divider to the next row when there is one. Main thread only.
class CompressionItemRow : public QWidget {
    Q_OBJECT
public:
    CompressionItemRow(const CompressionItemRowPresentation& presentation, CompressActionSink sink,
                       QWidget* parent = nullptr);
    void apply(const CompressionItemRowPresentation& presentation);
    void setDividerShown(bool shown);
    const CompressionItemRowPresentation& presentation() const { return m_presentation; }

    QAbstractButton* compressButton() const { return m_compress; }
    QAbstractButton* revealButton() const { return m_reveal; }

private:
    CompressionItemRowPresentation m_presentation;
    QLabel* m_icon;
    MiddleElidedLabel* m_name;
    MiddleElidedLabel* m_path;
    DesignLabel* m_size;
    DesignLabel* m_detail;
    QAbstractButton* m_compress;
    QAbstractButton* m_reveal;
    QWidget* m_divider;
};

// One folder compressed by Dravik: icon, name and path, its saving and
// "Uncompress…", then the divider to the next row when there is one.
class CompressedFolderRowView : public QWidget {
    Q_OBJECT
public:
    CompressedFolderRowView(const CompressedFolderRowPresentation& presentation, CompressActionSink sink,
                            QWidget* parent = nullptr);
    void apply(const CompressedFolderRowPresentation& presentation);
    void setDividerShown(bool shown);
    const CompressedFolderRowPresentation& presentation() const { return m_presentation; }
    QAbstractButton* uncompressButton() const { return m_uncompress; }

private:
    CompressedFolderRowPresentation m_presentation;
    MiddleElidedLabel* m_name;
    MiddleElidedLabel* m_path;
    DesignLabel* m_saved;
    QAbstractButton* m_uncompress;
    QWidget* m_divider;
};

}  // namespace dravik
